#include "wirax-store/core/http/WdoHttpTransportUtil.h"

#include <strings.h>

#include <array>
#include <exception>
#include <vector>

#include "coroutine/coro_http/http_define.h"
#include "coroutine/coro_io/blocking_pool.h"
#include "wirax-store/core/WdoStatus.h"
#include "wirax-store/core/http/WdoHttpClientOptions.h"
#include "wirax-store/core/http/WdoHttpResponse.h"

namespace {

bool wdoHttpEqualsNoCase(std::string_view a, const std::string& b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

int WdoHttpTransportUtil::userAgentKey(std::string_view name) {
    if (wdoHttpEqualsNoCase(name, USER_AGENT_MODULE_KEY)) {
        return 1;
    }
    if (wdoHttpEqualsNoCase(name, USER_AGENT_FEATURES_KEY)) {
        return 2;
    }
    if (wdoHttpEqualsNoCase(name, USER_AGENT_EXTENDED_KEY)) {
        return 3;
    }
    return 0;
}

bool WdoHttpTransportUtil::UserAgentParts::take(std::string_view name, const std::shared_ptr<std::string>& value) {
    switch (userAgentKey(name)) {
        case 1:
            module = value;
            return true;
        case 2:
            features = value;
            return true;
        case 3:
            extended = value;
            return true;
        default:
            return false;
    }
}

std::string WdoHttpTransportUtil::userAgent(std::string_view mark, const std::string* module,
                                            const std::string* features, const std::string* extended,
                                            bool keepEmptyWords) {
    std::string ua = *WdoHttpRequest::getDefaultUserAgent();
    if (module != nullptr && !module->empty()) {
        ua = *module;
    }
    if (features != nullptr && !features->empty()) {
        std::vector<std::string> words;
        if (keepEmptyWords) {
            // Every blank cuts: two blanks in a row give an empty word; what follows the
            // last blank is a word only when it is not empty.
            std::string_view rest(*features);
            for (auto blank = rest.find(' '); blank != std::string_view::npos; blank = rest.find(' ')) {
                words.emplace_back(rest.substr(0, blank));
                rest.remove_prefix(blank + 1);
            }
            if (!rest.empty()) {
                words.emplace_back(rest);
            }
        } else {
            std::string_view rest(*features);
            while (!rest.empty()) {
                const auto blank = rest.find(' ');
                if (blank != 0) {
                    words.emplace_back(rest.substr(0, blank));
                }
                if (blank == std::string_view::npos) {
                    break;
                }
                rest.remove_prefix(blank + 1);
            }
        }
        if (!words.empty()) {
            ua.append("(").append(mark);
            for (const auto& word : words) {
                ua.append(";").append(word);
            }
            ua.append(")");
        }
    } else {
        ua.append("(").append(mark).append(")");
    }
    if (extended != nullptr && !extended->empty()) {
        ua.append(" ").append(*extended);
    }
    return ua;
}

const char* WdoHttpTransportUtil::methodName(WdoHttpMethod method) {
    switch (method) {
        case GET:
            return "GET";
        case HEAD:
            return "HEAD";
        case PUT:
            return "PUT";
        case POST:
            return "POST";
        case DELETE:
            return "DELETE";
    }
    return "UNKNOWN";
}

namespace {

// The bytes a header name must not hold: ':', blank, CR, LF, NUL and tab.
constexpr std::array<bool, 256> kWdoHttpNameStops = [] {
    std::array<bool, 256> table{};
    for (const unsigned char c : {':', ' ', '\r', '\n', '\0', '\t'}) {
        table[c] = true;
    }
    return table;
}();

}  // namespace

// Every request checks each of its headers: one pass over the bytes, each byte told by one
// look-up, instead of a search for each character of a set.
bool WdoHttpTransportUtil::isSafeHeader(std::string_view name, std::string_view value) {
    if (name.empty()) {
        return false;
    }
    for (const char c : name) {
        if (kWdoHttpNameStops[static_cast<unsigned char>(c)]) {
            return false;
        }
    }
    return !marlode::has_line_break_or_nul(value);
}

bool WdoHttpTransportUtil::hasTwoFramings(WdoHttpRequest& request) {
    if (!request.isChunkedUpload()) return false;
    for (const auto& entry : request.getHeaders()) {
        if (strcasecmp(entry.first.c_str(), "Content-Length") == 0) return true;
    }
    return false;
}

std::string WdoHttpTransportUtil::proxyName(const std::string& rootUrl, const std::string& host) {
    if (rootUrl.starts_with("http:") || rootUrl.starts_with("https:")) {
        return host;
    }
    return rootUrl;
}

namespace {

// A host and its port as a proxy rule compares them: an IPv6 literal without its brackets,
// so that "::1", "[::1]" and "[::1]:8080" all name the host "::1". A text with more than one
// colon and no brackets is a bare IPv6 address: it names no port.
struct ProxyAuthority {
    std::string_view host;
    std::string_view port;
    bool literalV6 = false;
};

ProxyAuthority proxyAuthority(std::string_view authority) {
    ProxyAuthority parsed;
    if (authority.starts_with('[')) {
        const size_t close = authority.find(']');
        if (close == std::string_view::npos) {
            parsed.host = authority;
            return parsed;
        }
        parsed.host = authority.substr(1, close - 1);
        parsed.literalV6 = true;
        const std::string_view rest = authority.substr(close + 1);
        if (rest.starts_with(':')) {
            parsed.port = rest.substr(1);
        }
        return parsed;
    }
    const size_t colon = authority.find(':');
    if (colon == std::string_view::npos) {
        parsed.host = authority;
    } else if (authority.find(':', colon + 1) != std::string_view::npos) {
        parsed.host = authority;
        parsed.literalV6 = true;
    } else {
        parsed.host = authority.substr(0, colon);
        parsed.port = authority.substr(colon + 1);
    }
    return parsed;
}

}  // namespace

// A source without a port names the host whatever port a request uses; a source with one
// names that host and port only. An IPv6 literal names that address alone, never a suffix.
bool WdoHttpTransportUtil::proxyMatches(const std::string& name, const std::string& source) {
    if (source == "*" || name == source) {
        return true;
    }
    const ProxyAuthority wanted = proxyAuthority(source);
    const ProxyAuthority candidate = proxyAuthority(name);
    if (!wanted.port.empty() && candidate.port != wanted.port) {
        return false;
    }
    if (candidate.host == wanted.host) {
        return true;
    }
    if (wanted.literalV6 || candidate.literalV6) {
        return false;
    }
    return candidate.host.size() > wanted.host.size() && candidate.host.ends_with(wanted.host) &&
           candidate.host[candidate.host.size() - wanted.host.size() - 1] == '.';
}

std::string WdoHttpTransportUtil::requestTarget(std::string_view url) {
    const auto scheme = url.find("://");
    const size_t authority = scheme == std::string_view::npos ? 0 : scheme + 3;
    const auto start = url.find_first_of("/?", authority);
    if (start == std::string_view::npos) {
        return "/";
    }
    std::string_view rest = url.substr(start);
    rest = rest.substr(0, rest.find('#'));
    std::string target;
    if (rest.empty() || rest.front() == '?') {
        target.push_back('/');
    }
    target.append(rest);
    return target;
}

namespace {

// What the transport's send throws, of any type, is kept in `thrown`: it is the send's own
// failure, not the pool's, and an exception of no standard type must not reach the pool's
// thread, which it would end.
std::function<void()> blockingSend(WdoHttpAbstractClient* transport, std::shared_ptr<WdoHttpRequest> request,
                                   std::shared_ptr<WdoHttpResponse> response, std::exception_ptr* thrown) {
    return [transport, request = std::move(request), response = std::move(response), thrown] {
        try {
            transport->sendRequest(request, response);
        } catch (...) {
            *thrown = std::current_exception();
        }
    };
}

// Why the blocking pool did not run a send (it could not start a thread).
std::string unsentReason(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    return "the request could not be sent";
}

}  // namespace

fluxcoro::coro::Lazy<void> WdoHttpTransportUtil::sendOnBlockingPool(WdoHttpAbstractClient* transport,
                                                                    std::shared_ptr<WdoHttpRequest> request,
                                                                    std::shared_ptr<WdoHttpResponse> response) {
    std::exception_ptr thrown;
    auto done = co_await coro_io::run_blocking(blockingSend(transport, request, response, &thrown));
    if (thrown) {
        // Leaves the send as a throw of any transport does, so the client fails the call with
        // it and never sends the request again.
        std::rethrow_exception(thrown);
    }
    if (done.hasError()) {
        response->setStatus(WdoCode::InternalError, std::make_shared<std::string>(unsentReason(done.getException())));
    }
}
