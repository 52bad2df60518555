#pragma once

#include <functional>
#include <memory>
#include <string>

#include "wirax-cloud/core/object/WdcObjectHttpOptions.h"

class CommonTimer;
class WdcObjectHttpRequest;
class WdcObjectHttpResponse;
class WdcStoreHandleCtx;
class WdoHttpClient;
class WdoHttpClientService;
class WdoMetricsService;

// The base of every object inner call: the per-request options and the store core's HTTP
// client service, through which the call gets the shared object client for its options.
// initRequestWithOptions copies endpoint, flags, user headers, signer version, region and
// the S3 signed endpoint into a new request.
//
// The exchange every inner call performs runs through the protected steps below: the
// client from the repository, the announcement, the send (an exception from it becomes a
// failed status, never leaves the call), the response's status handed to the handle
// context (both then share one status object, so what the response sets while parsing is
// what the caller sees), and the failure or success line. The lines are built only at the
// verbosity that writes them; an absent text prints "<null>". One thread at a time.
class WdcObjectHttpBaseCall {
public:
    using StringPtr = std::shared_ptr<std::string>;
    // Builds the words that name the exchange in its log lines ("DeleteObject k from bucket b").
    using Describe = std::function<std::string()>;

    // Absent options become default options.
    explicit WdcObjectHttpBaseCall(std::shared_ptr<WdcObjectHttpOptions> options);
    virtual ~WdcObjectHttpBaseCall() = default;

    void initRequestWithOptions(const std::shared_ptr<WdcObjectHttpRequest>& request);
    // An absent or empty endpoint becomes the options' endpoint.
    void checkRequestEndpoint(StringPtr& endpoint);

    const std::shared_ptr<WdcObjectHttpOptions>& getOptions() const { return options; }
    const std::shared_ptr<WdoHttpClientService>& getHttpClientService() const { return httpClientService; }

protected:
    // The HTTP client of the options, or null with the reason in ctx: 1001 when the call has
    // no client service, the repository's error (and "getHttpClient failed" at ERROR)
    // otherwise. A context that already holds an error keeps it and gets no client.
    std::shared_ptr<WdoHttpClient> acquireClient(std::shared_ptr<WdcStoreHandleCtx>& ctx);
    // Sends synchronously; an exception from the client becomes the response's status.
    static void sendGuarded(const std::shared_ptr<WdoHttpClient>& client,
                            const std::shared_ptr<WdcObjectHttpRequest>& request,
                            const std::shared_ptr<WdcObjectHttpResponse>& response);
    // ctx takes the response's status object itself.
    static void adoptStatus(std::shared_ptr<WdcStoreHandleCtx>& ctx,
                            const std::shared_ptr<WdcObjectHttpResponse>& response);

    // The whole synchronous exchange: client, announcement (verbosity above 2), send, status
    // into ctx, failure line (verbosity above failureVerbosity). True when the exchange
    // succeeded and the caller should parse the response and then call finishExchange.
    bool runExchange(std::shared_ptr<WdcStoreHandleCtx>& ctx, const std::shared_ptr<WdcObjectHttpRequest>& request,
                     const std::shared_ptr<WdcObjectHttpResponse>& response, const Describe& describe,
                     int failureVerbosity, CommonTimer& timer);
    // After parsing: the failure line when parsing failed the status (and false), otherwise
    // the success line (verbosity above 2) and true.
    static bool finishExchange(const std::shared_ptr<WdcObjectHttpResponse>& response, const Describe& describe,
                               int failureVerbosity, const CommonTimer& timer);

    static void logAnnouncement(const Describe& describe);
    static void logFailure(const std::shared_ptr<WdcObjectHttpResponse>& response, const Describe& describe,
                           int failureVerbosity);
    static void logSuccess(const std::shared_ptr<WdcObjectHttpResponse>& response, const Describe& describe,
                           const CommonTimer& timer);
    // "[ RequestId : <id> ] ": the request id or "<null>" when the answer carried none.
    static std::string requestIdPrefix(const std::shared_ptr<WdcObjectHttpResponse>& response);
    // The text, or "<null>" for an absent one.
    static std::string shown(const StringPtr& text);
    static std::shared_ptr<WdoMetricsService> metrics();

    std::shared_ptr<WdcObjectHttpOptions> options;
    std::shared_ptr<WdoHttpClientService> httpClientService;
};
