#pragma once

#include <exception>
#include <memory>
#include <mutex>
#include <string>

#include "coroutine/fluxcoro/Lazy.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoStatus.h"
#include "wirax-store/core/http/WdoHttpAbstractClient.h"
#include "wirax-store/core/http/WdoHttpClientOptions.h"
#include "wirax-store/core/http/WdoHttpRequest.h"
#include "wirax-store/core/http/WdoHttpResponse.h"

// The HTTP client every protocol layer sends through. It owns its options and the one
// transport they select, runs each request through a retry loop with exponential
// back-off, moves HTTPS and file-body requests off the channel transport (kind 0) to curl,
// and counts requests in the metrics. Protocol clients derive from it, add their own steps
// around an exchange through doSendRequest and doAsyncSendRequest, and tune the loop
// through shouldRetry, refreshMayCure, asyncRefreshRequest and refreshClient.
//
// Every send goes through sendRequest or asyncSendRequest, which no protocol client can
// replace: an exception out of the send (a transport that throws: memory refused for an
// answer, a thread that would not start), or out of a protocol client's own steps, becomes
// the response's status (failSend) and fails the one call, never its caller or the process.
// It is taken outside the retry loop and any failover, so the client never sends a request
// again after its send threw.
//
// The retry loop sends at most getRetryCount() times (once when it is 0 or less), and once
// only when the answer is a refusal no resend changes (mayResend). Between
// two attempts it logs, waits getRetryInterval() << (attempt - 1) ms, then runs both
// refresh hooks; after the last attempt it neither waits nor refreshes.
//
// Shared by every caller whose options give the same identify() key; any number of
// threads and coroutines may send at once.
class WdoHttpClient : public std::enable_shared_from_this<WdoHttpClient> {
public:
    WdoHttpClient() = default;
    virtual ~WdoHttpClient() = default;

    // Stores the options and builds the transport of their kind; error 1001 without options.
    virtual void init(std::shared_ptr<WdoHandleCtx> ctx, std::shared_ptr<WdoHttpClientOptions> options);
    // One send, blocking the calling thread (doSendRequest); never throws what the send
    // throws (see above).
    void sendRequest(std::shared_ptr<WdoHttpRequest> request, std::shared_ptr<WdoHttpResponse> response);
    // One send, awaited (doAsyncSendRequest); never throws what the send throws.
    fluxcoro::coro::Lazy<void> asyncSendRequest(std::shared_ptr<WdoHttpRequest> request,
                                                std::shared_ptr<WdoHttpResponse> response);
    // Whether a failed status may be retried; true for every status here.
    virtual bool shouldRetry(std::shared_ptr<WdoStatus> status);
    // Whether the retry loop sends a failed request again: never after a refusal that no
    // resend changes (WdoHttpErrorMapping::isFinalRefusal), on any transport, unless it is a
    // 403 that fresh credentials may cure (refreshMayCure) and the request has not yet been
    // resent after a 403 (forbiddenBefore): one refreshed resend, since a second 403 with the
    // fresh credentials is as final as any; otherwise as shouldRetry says.
    // The one decision every protocol client's retries go through.
    bool mayResend(const std::shared_ptr<WdoStatus>& status, bool forbiddenBefore = false);
    // Whether a 403 may be cured by the credentials asyncRefreshRequest fetches (temporary
    // role credentials that may have run out); false here.
    virtual bool refreshMayCure(const std::shared_ptr<WdoStatus>& status);
    // Runs when a failed attempt will be retried, before the back-off wait: announceRetry.
    virtual void beforeRetryWait(const std::shared_ptr<WdoHttpRequest>& request,
                                 const std::shared_ptr<WdoStatus>& status);
    // The service a request goes to as a wait notice names it, with its address and never a
    // secret ("namespace service 10.0.0.7:8020"); empty, here, for a client whose waits are
    // not announced.
    virtual std::string waitedService(const std::shared_ptr<WdoHttpRequest>& request);
    // Says that the service (waitedService) failed an attempt that will be retried, with the
    // failure, its secrets hidden: once per service in a process (WcomWaitNotice), so that a
    // command that waits for it is not silent.
    void announceRetry(const std::shared_ptr<WdoHttpRequest>& request, const std::shared_ptr<WdoStatus>& status);
    // A last failed attempt that got no answer (a time-out, a refused connection) names the
    // service and its address in the response's message ("... (<service> did not answer)",
    // before the " ERROR_CODE : <n>" the message may end with), so
    // that the error line says what did not answer; other failures are left as they are.
    void nameUnansweredService(const std::shared_ptr<WdoHttpRequest>& request,
                               const std::shared_ptr<WdoHttpResponse>& response,
                               const std::shared_ptr<WdoStatus>& status);
    // Runs after the back-off wait, before the next attempt (re-sign, re-address).
    virtual fluxcoro::coro::Lazy<void> asyncRefreshRequest(std::shared_ptr<WdoHttpRequest> request,
                                                           std::shared_ptr<WdoStatus> status);
    // Runs after asyncRefreshRequest; here it resets the transport.
    virtual void refreshClient(std::shared_ptr<WdoHttpAbstractClient> transport, std::shared_ptr<WdoStatus> status);

    // A new client, initialised; returned also when init failed (the context tells).
    static std::shared_ptr<WdoHttpClient> create(std::shared_ptr<WdoHandleCtx> ctx,
                                                 std::shared_ptr<WdoHttpClientOptions> options);
    // The cache key of a client for these options: "WdoHttp." + connection group, then the
    // settings that change behaviour, so that only callers with equal settings share.
    static std::string identify(std::shared_ptr<WdoHandleCtx> ctx, std::shared_ptr<WdoHttpClientOptions> options);
    // The identity of a protocol client kind: "TYPE:" + kind, then ";" + the options' cache
    // key when it has one; 4120 "config is null" in ctx without options.
    static std::string identifyKind(const std::string& kind, const std::shared_ptr<WdoHandleCtx>& ctx,
                                    const std::shared_ptr<WdoHttpClientOptions>& options);
    // The behaviour settings of an options record as one text, for identity functions.
    static std::string behaviourKey(const WdoHttpClientOptions& options);
    // What a transport adds to the message of a connection whose TLS failed: "; TLS failed:
    // <reason>", and, when the peer's certificate was not accepted, the trust it was checked
    // against (`trust`, e.g. "SSL_CERT_FILE=/etc/ca.pem"), so that an operator sees what to
    // change. Every transport that speaks TLS says it in these words.
    static std::string tlsFailureText(std::string_view reason, bool certificate, std::string_view trust);
    // The trust of a transport that verifies against OpenSSL's default store: the
    // SSL_CERT_FILE setting, or that it is not set.
    static std::string defaultTrustText();

    // The transport of kind 0, 1 or 2 (possibly empty); empty for any other kind.
    std::shared_ptr<WdoHttpAbstractClient> getClient(WdoHttpLibType kind);
    std::shared_ptr<WdoHttpClientOptions> getOptions() const { return options; }

protected:
    // The send itself, below the guard of sendRequest and asyncSendRequest: an exception may
    // leave them, so only those two and these hooks' own overrides call them. Blocking: here
    // it blocks the calling thread until doAsyncSendRequest ends.
    virtual void doSendRequest(std::shared_ptr<WdoHttpRequest> request, std::shared_ptr<WdoHttpResponse> response);
    // Awaited: here it picks the transport (HTTPS and file bodies to curl), runs the retry
    // loop (asyncTask) and counts the request. A protocol client's override adds its steps
    // around this one.
    virtual fluxcoro::coro::Lazy<void> doAsyncSendRequest(std::shared_ptr<WdoHttpRequest> request,
                                                          std::shared_ptr<WdoHttpResponse> response);
    // The retry loop over one transport.
    virtual fluxcoro::coro::Lazy<void> asyncTask(std::shared_ptr<WdoHttpAbstractClient> transport,
                                                 std::shared_ptr<WdoHttpRequest> request,
                                                 std::shared_ptr<WdoHttpResponse> response);
    // Builds the transport of a kind from the options.
    static std::shared_ptr<WdoHttpAbstractClient> makeTransport(WdoHttpLibType kind,
                                                                std::shared_ptr<WdoHttpClientOptions> options);
    void setClient(WdoHttpLibType kind, std::shared_ptr<WdoHttpAbstractClient> transport);

    std::shared_ptr<WdoHttpClientOptions> options;
    std::shared_ptr<WdoHttpAbstractClient> brpcClient;
    std::shared_ptr<WdoHttpAbstractClient> curlClient;
    std::shared_ptr<WdoHttpAbstractClient> coroClient;

private:
    // The failure of a send that threw, blocking or awaited: WdoCode::HttpFailure, "the send
    // failed with an exception", then ": " and the text of a standard exception.
    static void failSend(WdoHttpResponse& response, const std::exception_ptr& thrown);

    std::mutex transportMutex_;  // guards the three slots against the switch to curl
};
