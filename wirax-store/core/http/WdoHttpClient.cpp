/*
 * Sends requests through one of three transports, retries failures and turns exceptions into a
 * failed status. Both the blocking and the coroutine entry lead to doAsyncSendRequest, which picks
 * the transport under transportMutex_, lets asyncTask run the attempts and then counts the result.
 * Between two attempts the order is fixed: notice, pause, request refresh, client refresh. The
 * small hook methods near the end hold the defaults for these steps and for the retry decision.
 * The options object is shared with the transports, and a send may change its library kind.
 */
#include "wirax-store/core/http/WdoHttpClient.h"

#include <chrono>
#include <climits>
#include <cstdlib>
#include <exception>

#include "coroutine/coro_io/period_timer.h"
#include "coroutine/coro_io/sync_call.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-base/core/WcomSecretMask.h"
#include "wirax-base/core/WcomShownText.h"
#include "wirax-base/core/WcomWaitNotice.h"
#include "wirax-store/core/WdoMetricsService.h"
#include "wirax-store/core/WdoStatus.h"
#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/http/WdoHttpBrpcClient.h"
#include "wirax-store/core/http/WdoHttpClientService.h"
#include "wirax-store/core/http/WdoHttpCoroClient.h"
#include "wirax-store/core/http/WdoHttpCurlClient.h"
#include "wirax-store/core/http/WdoHttpErrorMapping.h"
#include "wirax-store/core/metrics/WdoMetricCatalogue.h"

namespace {

// T << shift, saturated instead of overflowing; a negative interval waits nothing.
int64_t wdoHttpBackoffMs(int64_t interval, int shift) {
    if (interval <= 0) {
        return 0;
    }
    // Tested before shifting, because afterwards the lost bits would no longer show. An interval
    // of 100 at shift 3 passes and gives 800.
    if (shift >= 62 || interval > (INT64_MAX >> shift)) {
        return INT64_MAX / 2;
    }
    return interval << shift;
}

// The transports' codes of an exchange that ended without an HTTP answer.
bool wdoHttpNoAnswer(int code) {
    return code == WdoCode::HttpFailure || code == WdoCode::HttpConnectFailure || code == WdoCode::HttpTimeout;
}

}  // namespace

std::shared_ptr<WdoHttpAbstractClient> WdoHttpClient::makeTransport(WdoHttpLibType kind,
                                                                    std::shared_ptr<WdoHttpClientOptions> options) {
    switch (kind) {
        case WDO_HTTP_LIB_BRPC:
            return std::make_shared<WdoHttpBrpcClient>(std::move(options));
        case WDO_HTTP_LIB_CURL:
            return std::make_shared<WdoHttpCurlClient>(std::move(options));
        default:
            return std::make_shared<WdoHttpCoroClient>(std::move(options));
    }
}

void WdoHttpClient::setClient(WdoHttpLibType kind, std::shared_ptr<WdoHttpAbstractClient> transport) {
    // The same mutex guards getClient and the choice in doAsyncSendRequest. A send that already
    // took its shared_ptr goes on with the old transport until it ends.
    std::lock_guard<std::mutex> guard(transportMutex_);
    switch (kind) {
        case WDO_HTTP_LIB_BRPC:
            brpcClient = std::move(transport);
            break;
        case WDO_HTTP_LIB_CURL:
            curlClient = std::move(transport);
            break;
        default:
            coroClient = std::move(transport);
            break;
    }
}

std::shared_ptr<WdoHttpAbstractClient> WdoHttpClient::getClient(WdoHttpLibType kind) {
    std::lock_guard<std::mutex> guard(transportMutex_);
    switch (kind) {
        case WDO_HTTP_LIB_BRPC:
            return brpcClient;
        case WDO_HTTP_LIB_CURL:
            return curlClient;
        case WDO_HTTP_LIB_CORO:
            return coroClient;
        // An unlisted kind finds nothing here, although makeTransport and setClient treat it as
        // the coroutine transport.
        default:
            return nullptr;
    }
}

// Makes only the transport of the configured kind; a curl one may join later, when
// doAsyncSendRequest meets a request the channel transport cannot serve. Null options leave the
// members untouched and put the error in the context.
void WdoHttpClient::init(std::shared_ptr<WdoHandleCtx> ctx, std::shared_ptr<WdoHttpClientOptions> opts) {
    if (!opts) {
        ctx->setError(WdoCode::InvalidParameter, "http options is null");
        return;
    }
    options = opts;
    const WdoHttpLibType kind = opts->getHttpLib();
    setClient(kind, makeTransport(kind, opts));
}

std::shared_ptr<WdoHttpClient> WdoHttpClient::create(std::shared_ptr<WdoHandleCtx> ctx,
                                                     std::shared_ptr<WdoHttpClientOptions> opts) {
    auto client = std::make_shared<WdoHttpClient>();
    client->init(std::move(ctx), std::move(opts));
    // The client is returned even when init failed, so the caller has to look at the context for
    // the error.
    return client;
}

// Two option sets that differ in one of these settings get different keys, for example by
// "retry=3" against "retry=5". A new setting that changes how a client sends has to be added here,
// or clients that differ in it would share a key. The lib part changes when doAsyncSendRequest
// switches the options to curl.
std::string WdoHttpClient::behaviourKey(const WdoHttpClientOptions& o) {
    return "lib=" + std::to_string(static_cast<int>(o.getHttpLib())) +
           ";conns=" + std::to_string(o.getMaxConnsPerHost()) + ";retry=" + std::to_string(o.getRetryCount()) +
           ";interval=" + std::to_string(o.getRetryInterval()) + ";timeout=" + std::to_string(o.getTimeout()) +
           ";connect=" + std::to_string(o.getConnectionTimeout()) + ";idle=" + std::to_string(o.getIdleTimeout()) +
           ";https=" + (o.getEnableHttps() ? "1" : "0") + ";sendfile=" + (o.getUploadSendFileEnable() ? "1" : "0") +
           ";proxy=" + wcomOrNull(o.getProxySource()) + "|" + wcomOrNull(o.getProxyServices());
}

std::string WdoHttpClient::identifyKind(const std::string& kind, const std::shared_ptr<WdoHandleCtx>& ctx,
                                        const std::shared_ptr<WdoHttpClientOptions>& opts) {
    // Made in one piece: a client is looked up by it on every request.
    const auto key = opts ? opts->getCacheKey() : nullptr;
    const bool keyed = key && !key->empty();
    std::string id;
    // Five for "TYPE:" and one for the semicolon: kind "x" with key "abc" needs 5 + 1 + 1 + 3 = 10
    // characters, the length of "TYPE:x;abc".
    id.reserve(5 + kind.size() + (keyed ? 1 + key->size() : 0));
    id.append("TYPE:").append(kind);
    // Null options still give a usable string, the bare type, so the error shows only in the
    // context.
    if (!opts) {
        ctx->setError(4120, "config is null");
        return id;
    }
    if (keyed) id.append(";").append(*key);
    return id;
}

std::string WdoHttpClient::identify(std::shared_ptr<WdoHandleCtx>, std::shared_ptr<WdoHttpClientOptions> opts) {
    std::string key = "WdoHttp.";
    if (!opts) {
        return key;
    }
    // The group keeps clients with equal settings apart: group "g" gives "WdoHttp.g#lib=...", and
    // no group gives "WdoHttp.#lib=...".
    if (auto group = opts->getConnectionGroup()) {
        key += *group;
    }
    return key + "#" + behaviourKey(*opts);
}

void WdoHttpClient::sendRequest(std::shared_ptr<WdoHttpRequest> request, std::shared_ptr<WdoHttpResponse> response) {
    try {
        // Both pointers are copied, not moved, since the handler below still needs the response to
        // report into.
        doSendRequest(request, response);
    } catch (...) {
        failSend(*response, std::current_exception());
    }
}

fluxcoro::coro::Lazy<void> WdoHttpClient::asyncSendRequest(std::shared_ptr<WdoHttpRequest> request,
                                                           std::shared_ptr<WdoHttpResponse> response) {
    try {
        // Called inside the try: an override that throws before it gives a task back is
        // caught too.
        co_await doAsyncSendRequest(request, response);
    } catch (...) {
        failSend(*response, std::current_exception());
    }
}

void WdoHttpClient::doSendRequest(std::shared_ptr<WdoHttpRequest> request, std::shared_ptr<WdoHttpResponse> response) {
    // Blocks the calling thread through all attempts and the pauses between them.
    coro_io::sync_call(doAsyncSendRequest(std::move(request), std::move(response)));
}

void WdoHttpClient::failSend(WdoHttpResponse& response, const std::exception_ptr& thrown) {
    std::string failure;
    try {
        // An exception_ptr cannot be inspected directly; rethrowing it is how the type and its
        // text are found. Something not derived from std::exception gets the plain message.
        std::rethrow_exception(thrown);
    } catch (const std::exception& e) {
        failure = std::string("the send failed with an exception: ") + e.what();
    } catch (...) {
        failure = "the send failed with an exception";
    }
    response.setStatus(WdoCode::HttpFailure, std::make_shared<std::string>(std::move(failure)));
}

fluxcoro::coro::Lazy<void> WdoHttpClient::doAsyncSendRequest(std::shared_ptr<WdoHttpRequest> request,
                                                             std::shared_ptr<WdoHttpResponse> response) {
    std::shared_ptr<WdoHttpAbstractClient> transport;
    {
        // One lock covers the switch to curl and the choice, so concurrent requests make the curl
        // transport once and none sees the new kind before its transport exists. It is released
        // before the send, during which the local shared_ptr keeps the transport alive.
        std::lock_guard<std::mutex> guard(transportMutex_);
        if ((options->getEnableHttps() || request->isBodyWithLocalFile()) &&
            options->getHttpLib() == WDO_HTTP_LIB_BRPC) {
            // The channel transport serves neither TLS nor file bodies: every later request
            // through these options goes to curl.
            options->setHttpLib(WDO_HTTP_LIB_CURL);
            // A curl transport already put in by setClient is kept.
            if (!curlClient) {
                curlClient = makeTransport(WDO_HTTP_LIB_CURL, options);
            }
        }
        switch (options->getHttpLib()) {
            case WDO_HTTP_LIB_BRPC:
                transport = brpcClient;
                break;
            case WDO_HTTP_LIB_CURL:
                transport = curlClient;
                break;
            default:
                transport = coroClient;
                break;
        }
    }
    co_await asyncTask(transport, request, response);

    int code = response->getStatus()->code;
    // Codes above the base keep only their last three digits, so one ending in 503 is counted
    // under 503.
    if (code > WdoCode::HttpStatusBase) {
        code %= 1000;
    }
    auto metrics = WdoStoreCore::getInstance().getMetricsService();
    const int32_t level = metrics->getMetricsLevel();
    // Level 1 counts just the total; from level 2 the count per code is added. The retries are
    // over by now, so a request counts once, with its final code.
    if (level > 1) {
        metrics->incCounter(WDO_METRICS_DYNAMIC, wdoMetricName(WdoMetric::CodeHttpclientCount), {std::to_string(code)},
                            1);
    }
    if (level > 0) {
        metrics->incCounter(WDO_METRICS_STATIC, wdoMetricName(WdoMetric::RequestCount), {}, 1);
    }
}

fluxcoro::coro::Lazy<void> WdoHttpClient::asyncTask(std::shared_ptr<WdoHttpAbstractClient> transport,
                                                    std::shared_ptr<WdoHttpRequest> request,
                                                    std::shared_ptr<WdoHttpResponse> response) {
    if (!transport) {
        // A client whose init failed has no transport; nothing can be sent.
        response->reset();
        response->setStatus(WdoCode::InvalidParameter, std::make_shared<std::string>("http client has no transport"));
        co_return;
    }
    bool forbiddenBefore = false;  // an earlier attempt of this request was answered 403
    for (int attempt = 1;; ++attempt) {
        co_await transport->asyncSendRequest(request, response);
        std::shared_ptr<WdoStatus> status = response->getStatus();
        if (status->code == 0) {
            co_return;
        }
        // Asked before the flag is updated, so a first 403 is judged with false and a second one
        // with true.
        const bool resend = mayResend(status, forbiddenBefore);
        forbiddenBefore = forbiddenBefore || WdoHttpErrorMapping::httpStatusOf(
                                                 status->code, status->message ? *status->message : "") == 403;
        // The retry count is the number of sends in all: 3 allows three, and 0 or 1 allows one.
        if (!resend || attempt >= options->getRetryCount()) {
            // The last attempt: no wait and no refresh after it.
            nameUnansweredService(request, response, status);
            co_return;
        }
        const int32_t retryCount = options->getRetryCount();
        // Without an answer it is unknown whether the server carried the request out, so the
        // request is marked before it goes out again.
        if (wdoHttpNoAnswer(status->code)) {
            request->noteAnswerLost();
        }
        VLOG(2) << "errorCode: " << status->code << ", errorMessage: " << status->toString() << ", retry: " << attempt
                << ", max retry count: " << retryCount << ", start to refresh the client.";
        // Comes before the pause, so a notice is out while the caller waits, not after.
        beforeRetryWait(request, status);
        // The wait doubles from the plain interval: with 100 and three sends it is 100 ms, then
        // 200 ms.
        co_await coro_io::sleep_for(
            std::chrono::milliseconds(wdoHttpBackoffMs(options->getRetryInterval(), attempt - 1)));
        // Like the pause, the refresh keeps the request where it was sent.
        co_await coro_io::await_in_place(asyncRefreshRequest(request, status));
        refreshClient(transport, status);
    }
}

// The default lets each failure that passed mayResend's own tests be tried again; an override can
// narrow this.
bool WdoHttpClient::shouldRetry(std::shared_ptr<WdoStatus>) { return true; }

bool WdoHttpClient::mayResend(const std::shared_ptr<WdoStatus>& status, bool forbiddenBefore) {
    if (status->code == WdoCode::OptionParseError) {
        return false;  // a setting the transport cannot run with fails every send alike
    }
    const std::string_view message = status->message ? std::string_view(*status->message) : std::string_view();
    // A final refusal ends the request, with one exception: a 403 may be sent again if none came
    // before and refreshMayCure expects the refresh to help. A second 403 shows that the refresh
    // did not help, so it ends there. Even the excepted 403 still has to pass shouldRetry.
    if (WdoHttpErrorMapping::isFinalRefusal(status->code, message) &&
        !(WdoHttpErrorMapping::httpStatusOf(status->code, message) == 403 && !forbiddenBefore &&
          refreshMayCure(status))) {
        return false;
    }
    return shouldRetry(status);
}

// The base refreshes nothing in the request, so a repeat after a 403 would be the same request. A
// subclass whose asyncRefreshRequest renews what was refused has to return true here to get its
// second try.
bool WdoHttpClient::refreshMayCure(const std::shared_ptr<WdoStatus>&) { return false; }

void WdoHttpClient::beforeRetryWait(const std::shared_ptr<WdoHttpRequest>& request,
                                    const std::shared_ptr<WdoStatus>& status) {
    announceRetry(request, status);
}

// An empty name keeps announceRetry silent, while nameUnansweredService falls back to the masked
// root URL.
std::string WdoHttpClient::waitedService(const std::shared_ptr<WdoHttpRequest>&) { return std::string(); }

// Starts with a semicolon because it continues a message. Reason "expired" with trust "X" gives ";
// TLS failed: expired (the service's certificate is not trusted by X)"; without the certificate
// flag it stops after the reason.
std::string WdoHttpClient::tlsFailureText(std::string_view reason, bool certificate, std::string_view trust) {
    std::string text = "; TLS failed: ";
    text.append(reason);
    if (certificate) {
        text.append(" (the service's certificate is not trusted by ").append(trust).append(")");
    }
    return text;
}

std::string WdoHttpClient::defaultTrustText() {
    const char* file = std::getenv("SSL_CERT_FILE");
    // An empty SSL_CERT_FILE counts as not set.
    return file != nullptr && *file != '\0'
               ? "SSL_CERT_FILE=" + std::string(file)
               : std::string("the system trust store; SSL_CERT_FILE, which names another, is not set");
}

void WdoHttpClient::nameUnansweredService(const std::shared_ptr<WdoHttpRequest>& request,
                                          const std::shared_ptr<WdoHttpResponse>& response,
                                          const std::shared_ptr<WdoStatus>& status) {
    // Only an exchange with no HTTP answer: a message that ends with the status it got must
    // keep ending with it.
    std::string message = status->message ? *status->message : std::string();
    const std::string_view phrase =
        WdoHttpErrorMapping::failurePhrase(WdoHttpErrorMapping::failureOf(status->code, message));
    if (phrase.empty()) {
        return;
    }
    std::string service = waitedService(request);
    if (service.empty()) {
        const auto root = request->getRootUrl();
        service = "HTTP service " + WcomSecretMask::maskUrlSecrets(root ? *root : std::string(kWcomNullText));
    }
    // Said once, whichever way.
    if (message.find(" (" + service + " ") != std::string::npos) {
        return;
    }
    const std::string said = " (" + service + " " + std::string(phrase) + ")";
    // Before the code a message ends with, which stays last.
    static constexpr std::string_view kCodeMark = " ERROR_CODE : ";
    // The last mark counts, and only if nothing but digits follows it. "timed out ERROR_CODE : 12"
    // becomes "timed out (name phrase) ERROR_CODE : 12"; with other text after the number, the
    // addition goes to the very end.
    size_t at = message.rfind(kCodeMark);
    if (at == std::string::npos ||
        message.find_first_not_of("0123456789", at + kCodeMark.size()) != std::string::npos) {
        at = message.size();
    }
    message.insert(at, said);
    // Only the message changes; the code stays, so callers that test it see the same failure.
    response->setStatus(status->code, std::make_shared<std::string>(std::move(message)));
}

void WdoHttpClient::announceRetry(const std::shared_ptr<WdoHttpRequest>& request,
                                  const std::shared_ptr<WdoStatus>& status) {
    const std::string service = waitedService(request);
    if (service.empty() || !status) {
        return;
    }
    // The transport's text may quote the signed URL or an answer that echoes the request.
    const std::string failure = WcomSecretMask::maskAnswer(WcomSecretMask::maskUrlSecrets(
        WdoHttpErrorMapping::describeFailure(status->code, wcomOrNull(status->message))));
    WcomWaitNotice::firstFailure(service, service + " " + WcomShownText::serviceText(failure) + "; retrying");
}

// Nothing to renew in the base. The co_return is needed all the same: without it the function
// would not be a coroutine and would return no task.
fluxcoro::coro::Lazy<void> WdoHttpClient::asyncRefreshRequest(std::shared_ptr<WdoHttpRequest>,
                                                              std::shared_ptr<WdoStatus>) {
    co_return;
}

// Other requests may be using the same transport at this moment, so its reset has to cope with
// sends in progress. The transport is not null here, as asyncTask has tested it.
void WdoHttpClient::refreshClient(std::shared_ptr<WdoHttpAbstractClient> transport, std::shared_ptr<WdoStatus>) {
    transport->reset();
}
