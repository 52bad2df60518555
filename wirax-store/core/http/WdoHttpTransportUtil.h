#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "coroutine/fluxcoro/Lazy.h"
#include "wirax-store/core/http/WdoHttpAbstractClient.h"
#include "wirax-store/core/http/WdoHttpRequest.h"

// Helpers the three transports share: the user agent, the method names of the logs, the
// checks of header fields and the pseudo-headers that shape the user agent.
class WdoHttpTransportUtil {
public:
    // Which user-agent pseudo-header a name is (any letter case): 1 module, 2 features,
    // 3 extended, 0 none.
    static int userAgentKey(std::string_view name);

    // The user-agent pseudo-headers of one request; they never go on the wire.
    struct UserAgentParts {
        std::shared_ptr<std::string> module;
        std::shared_ptr<std::string> features;
        std::shared_ptr<std::string> extended;
        // Keeps the value and returns true when the name is one of the pseudo-headers.
        bool take(std::string_view name, const std::shared_ptr<std::string>& value);
    };

    // The default agent (or the module text when set), then "(" + mark + ";word..." + ")"
    // from the features, then " " + extended. keepEmptyWords keeps the empty words between
    // two blanks and appends nothing for features that give no word at all; otherwise
    // empty words are skipped. Without features the agent gets "(" + mark + ")".
    static std::string userAgent(std::string_view mark, const std::string* module, const std::string* features,
                                 const std::string* extended, bool keepEmptyWords);

    // "GET", "HEAD", "PUT", "POST", "DELETE" or "UNKNOWN".
    static const char* methodName(WdoHttpMethod method);

    // False when a header name or value holds CR, LF or NUL (or the name is empty or holds
    // a colon or blank): such a header would let outside text write its own header lines.
    static bool isSafeHeader(std::string_view name, std::string_view value);

    // True for a chunked upload that also carries a Content-Length header: a request may
    // frame its body only one way, and a server may take either framing for the real one.
    static bool hasTwoFramings(WdoHttpRequest& request);

    // The name the proxy rule looks at: the request's host when the root URL has an http or
    // https scheme, else the root URL itself.
    static std::string proxyName(const std::string& rootUrl, const std::string& host);
    // Whether a name goes through the proxy: equal to the source, ending in "." + source,
    // or the source is "*". A source without a port compares with the name's host alone.
    // An IPv6 literal is the same host with or without its brackets ("::1", "[::1]").
    static bool proxyMatches(const std::string& name, const std::string& source);

    // The origin-form target of a URL: its path and query ("/" when it has no path).
    static std::string requestTarget(std::string_view url);

    // A blocking transport's sendRequest, run on the blocking pool, never on an event loop;
    // the awaiting task resumes when it ends. A pool that could not start a thread sends
    // nothing: the response then fails with the reason. What the send throws leaves this
    // task, on the awaiting thread.
    static fluxcoro::coro::Lazy<void> sendOnBlockingPool(WdoHttpAbstractClient* transport,
                                                         std::shared_ptr<WdoHttpRequest> request,
                                                         std::shared_ptr<WdoHttpResponse> response);
};
