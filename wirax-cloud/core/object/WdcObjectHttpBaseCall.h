#pragma once

#include <functional>
#include <memory>
#include <string>

#include "coroutine/fluxcoro/Lazy.h"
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
// what the caller sees), and the failure or success line. A call states its words and the
// steps of its own in an Exchange; the frame writes the lines. The lines are built only at
// the verbosity that writes them; an absent text prints "<null>". One thread at a time.
class WdcObjectHttpBaseCall {
public:
    using StringPtr = std::shared_ptr<std::string>;
    // Builds the words that name the exchange in its log lines ("DeleteObject k from bucket b").
    using Describe = std::function<std::string()>;

    // What one exchange says and the steps a call adds to the frame's. Only `what` is needed.
    struct Exchange {
        // The words after "Failed to " and "Successfully " ("DeleteObject k from bucket b").
        Describe what{};
        // The start line (verbosity above 2); absent: `what`.
        Describe start{};
        // Words the success line adds after `what`, before " dur" (" resultSize 3"); may be absent.
        Describe result{};
        // The failure line is written above this verbosity.
        int failureVerbosity = 1;
        // After the start line, before the send (the request's last preparation): false ends the
        // call there without an outcome line, the reason in the context.
        std::function<bool()> prepare{};
        // A failed answer the call may still settle: true when the response now holds a
        // success status, which the context then takes instead.
        std::function<bool()> settle{};
        // After the failure line of a failed answer: what the call makes of the failure (its
        // own status code for one the store gave).
        std::function<void()> failed{};
        // The request id as "[RequestId:<id>] " instead of "[ RequestId : <id> ] ".
        bool compactRequestId = false;
        // An absent server time prints nothing instead of "<null>".
        bool blankServerTime = false;
    };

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
    // Sends synchronously; an exception out of the send becomes the response's status
    // (WdoHttpClient::sendRequest).
    static void sendGuarded(const std::shared_ptr<WdoHttpClient>& client,
                            const std::shared_ptr<WdcObjectHttpRequest>& request,
                            const std::shared_ptr<WdcObjectHttpResponse>& response);
    // ctx takes the response's status object itself.
    static void adoptStatus(std::shared_ptr<WdcStoreHandleCtx>& ctx,
                            const std::shared_ptr<WdcObjectHttpResponse>& response);

    // The whole synchronous exchange: client, start line (verbosity above 2), timer reset,
    // `prepare`, send, status into ctx, `settle` of a failed answer, failure line (verbosity
    // above failureVerbosity) and `failed`. True when the exchange succeeded and the caller
    // should read the response and then call finishExchange (or logSuccess when its reading
    // cannot fail the status).
    bool runExchange(std::shared_ptr<WdcStoreHandleCtx>& ctx, const std::shared_ptr<WdcObjectHttpRequest>& request,
                     const std::shared_ptr<WdcObjectHttpResponse>& response, const Exchange& exchange,
                     CommonTimer& timer);
    // The same exchange with the send awaited inside a coroutine.
    fluxcoro::coro::Lazy<bool> lazyRunExchange(std::shared_ptr<WdcStoreHandleCtx>& ctx,
                                               std::shared_ptr<WdcObjectHttpRequest> request,
                                               std::shared_ptr<WdcObjectHttpResponse> response,
                                               const Exchange& exchange, CommonTimer& timer);
    // The `prepare` of a request whose preparation cannot fail: its prepareRequest(). The
    // exchange holds the request while it prepares it, so the step keeps a plain pointer
    // (small enough for the function to hold without an allocation of its own).
    template <class Request>
    static std::function<bool()> preparing(const std::shared_ptr<Request>& request) {
        return [target = request.get()] {
            target->prepareRequest();
            return true;
        };
    }
    // A call whose lines are the one `describe` and which needs no step of its own.
    bool runExchange(std::shared_ptr<WdcStoreHandleCtx>& ctx, const std::shared_ptr<WdcObjectHttpRequest>& request,
                     const std::shared_ptr<WdcObjectHttpResponse>& response, const Describe& describe,
                     int failureVerbosity, CommonTimer& timer);
    fluxcoro::coro::Lazy<bool> lazyRunExchange(std::shared_ptr<WdcStoreHandleCtx>& ctx,
                                               std::shared_ptr<WdcObjectHttpRequest> request,
                                               std::shared_ptr<WdcObjectHttpResponse> response, Describe describe,
                                               int failureVerbosity, CommonTimer& timer);
    // After reading: the failure line when reading failed the status (and false), otherwise
    // the success line (verbosity above 2) and true.
    static bool finishExchange(const std::shared_ptr<WdcObjectHttpResponse>& response, const Exchange& exchange,
                               const CommonTimer& timer);
    static bool finishExchange(const std::shared_ptr<WdcObjectHttpResponse>& response, const Describe& describe,
                               int failureVerbosity, const CommonTimer& timer);

    static void logAnnouncement(const Describe& describe);
    static void logFailure(const std::shared_ptr<WdcObjectHttpResponse>& response, const Exchange& exchange);
    static void logFailure(const std::shared_ptr<WdcObjectHttpResponse>& response, const Describe& describe,
                           int failureVerbosity);
    static void logSuccess(const std::shared_ptr<WdcObjectHttpResponse>& response, const Exchange& exchange,
                           const CommonTimer& timer);
    static void logSuccess(const std::shared_ptr<WdcObjectHttpResponse>& response, const Describe& describe,
                           const CommonTimer& timer);
    // "[ RequestId : <id> ] ": the request id or "<null>" when the answer carried none.
    static std::string requestIdPrefix(const std::shared_ptr<WdcObjectHttpResponse>& response);
    // The text, or "<null>" for an absent one.
    static std::string shown(const StringPtr& text);
    static std::shared_ptr<WdoMetricsService> metrics();

    std::shared_ptr<WdcObjectHttpOptions> options;
    std::shared_ptr<WdoHttpClientService> httpClientService;

private:
    // The body of both lazyRunExchange forms: ExchangeArg is a reference to the caller's
    // exchange or an exchange the coroutine frame owns.
    template <class ExchangeArg>
    fluxcoro::coro::Lazy<bool> exchangeLazily(std::shared_ptr<WdcStoreHandleCtx>& ctx,
                                              std::shared_ptr<WdcObjectHttpRequest> request,
                                              std::shared_ptr<WdcObjectHttpResponse> response, ExchangeArg exchange,
                                              CommonTimer& timer);
    // The steps of an exchange before its send: the client (null when there is none or
    // `prepare` refused), the start line, the timer reset and `prepare`.
    std::shared_ptr<WdoHttpClient> beginExchange(std::shared_ptr<WdcStoreHandleCtx>& ctx, const Exchange& exchange,
                                                 CommonTimer& timer);
    // The steps after it: the status into ctx, `settle`, the failure line and `failed`; true
    // when the exchange succeeded.
    static bool endExchange(std::shared_ptr<WdcStoreHandleCtx>& ctx,
                            const std::shared_ptr<WdcObjectHttpResponse>& response, const Exchange& exchange);
    static void writeFailure(const std::shared_ptr<WdcObjectHttpResponse>& response, const Describe& what,
                             int failureVerbosity, bool compactRequestId);
    static void writeSuccess(const std::shared_ptr<WdcObjectHttpResponse>& response, const Describe& what,
                             const Describe& result, const CommonTimer& timer, bool compactRequestId,
                             bool blankServerTime);
    static std::string requestIdPrefix(const std::shared_ptr<WdcObjectHttpResponse>& response, bool compact);
};
