/*
 * Runs a single HTTP exchange with an object store for the calls built on it, either blocking or
 * as a coroutine. Both ways share the same frame: beginExchange finds the client and prepares, the
 * request is sent, and endExchange passes the response's status to the context and deals with
 * failure. A successful exchange is not logged at that point: the caller first works on the
 * response and then calls finishExchange, which looks at the status again and writes the success
 * or failure line. The remaining code fills requests from the options and builds the log texts.
 */
#include "wirax-cloud/core/object/WdcObjectHttpBaseCall.h"

#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-base/core/WcomSecretMask.h"
#include "wirax-cloud/core/WdcBuiltinKinds.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/WdcUtils.h"
#include "wirax-cloud/core/object/WdcKvyUtils.h"
#include "wirax-cloud/core/object/WdcObjectHttpClient.h"
#include "wirax-cloud/core/object/WdcObjectHttpRequest.h"
#include "wirax-cloud/core/object/WdcObjectHttpResponse.h"
#include "wirax-cloud/core/object/WdcS3Utils.h"
#include "wirax-cloud/core/object/call/WdcInnerCallSteps.h"
#include "wirax-store/core/WdoMetricsService.h"
#include "wirax-store/core/WdoStatus.h"
#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/http/WdoHttpClient.h"
#include "wirax-store/core/http/WdoHttpClientService.h"

namespace {

// The store core makes its client service once and never replaces it, so every call takes
// the one found by the first instead of asking the core (under its mutex) again.
const std::shared_ptr<WdoHttpClientService>& clientService() {
    // Initialised once even when several threads arrive together; the others wait. Whatever the
    // core answers is kept for the life of the process, and a null is reported by acquireClient on
    // each call.
    static const std::shared_ptr<WdoHttpClientService> service = [] {
        // The object client's kind must be known before the first request finds it by name.
        WdcBuiltinKinds::registerAll();
        return WdoStoreCore::getInstance().getHttpClientService();
    }();
    return service;
}

}  // namespace

// Null options are replaced by default ones, which is why the methods below use options without a
// check.
WdcObjectHttpBaseCall::WdcObjectHttpBaseCall(std::shared_ptr<WdcObjectHttpOptions> opts)
    : options(opts ? std::move(opts) : std::make_shared<WdcObjectHttpOptions>()), httpClientService(clientService()) {}

namespace {

// The region an endpoint names is found with regular expressions, which cost more than the
// rest of preparing a small request; a store sends its requests to one endpoint, so each
// thread keeps the last answer. Every caller gets a string of its own, as before.
std::shared_ptr<std::string> regionOfEndpoint(const std::shared_ptr<std::string>& endpoint, WdcObjectType type) {
    const auto find = [&endpoint, type] {
        return type == WDC_OBJECT_TYPE_S3 ? WdcS3Utils::getRegionFromEndpoint(endpoint)
                                          : WdcKvyUtils::getRegionFromEndpoint(endpoint);
    };
    // Without a text there is nothing to compare with the kept entry, so the question goes
    // straight to the dialect.
    if (!endpoint) return find();
    struct Last {
        bool known = false;
        WdcObjectType type = WDC_OBJECT_TYPE_KVY;
        std::string endpoint;
        std::shared_ptr<std::string> region;
    };
    // One entry per thread, hence no lock. Endpoints used in turn, A, B, A, cost three searches;
    // A, A, B cost two.
    thread_local Last last;
    // The type belongs to the key because the two dialects can read different regions out of the
    // same endpoint.
    if (!last.known || last.type != type || last.endpoint != *endpoint) {
        auto region = find();
        // A null answer is passed on but not kept, so the copy at the end can rely on last.region.
        if (!region) return region;
        last.region = std::move(region);
        last.endpoint = *endpoint;
        last.type = type;
        last.known = true;
    }
    // A copy, so that a caller who changes its string does not alter the answer for later requests
    // of this thread.
    return std::make_shared<std::string>(*last.region);
}

}  // namespace

// Copies what the options say about endpoint, security and signing into the request. Settings made
// on the request before this call are overwritten, except for the signed endpoint when the options
// have none.
void WdcObjectHttpBaseCall::initRequestWithOptions(const std::shared_ptr<WdcObjectHttpRequest>& request) {
    request->setEndpoint(options->getEndpoint());
    request->setSecondLevelDomain(options->isSecondLevelDomain());
    request->setEnableHttps(options->getEnableHttps());
    request->setEnableMd5(options->getEnableMd5());
    request->setUserRequestHeaders(options->getRequestHeaders());
    request->setSignerVersion(options->getSignerVersion());
    auto region = options->getRegion();
    // A configured region wins; only without one is it read from the endpoint. If the endpoint has
    // no known form either, the request gets an empty region.
    if (!region || region->empty()) region = regionOfEndpoint(options->getEndpoint(), options->getObjectType());
    request->setRegion(region);
    auto signedEndpoint = options->getS3SldSignedEndpoint();
    if (signedEndpoint && !signedEndpoint->empty()) request->setS3SldSignedEndpoint(signedEndpoint);
}

// Fills in the caller's variable itself. It then shares the options' string, and stays null or
// empty if the options have no endpoint.
void WdcObjectHttpBaseCall::checkRequestEndpoint(StringPtr& endpoint) {
    if (!endpoint || endpoint->empty()) endpoint = options->getEndpoint();
}

// Returns null on failure, in two ways: a missing service is written into the context's status
// here, while a failed lookup is only logged here. The context must not be null.
std::shared_ptr<WdoHttpClient> WdcObjectHttpBaseCall::acquireClient(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    if (!httpClientService) {
        auto status = ctx->getStatus();
        status->code = WdoCode::InvalidParameter;
        status->message =
            std::make_shared<std::string>("Failed to get WdcObjectClientService, please check your configuration.");
        return nullptr;
    }
    auto client = httpClientService->getHttpClient(ctx, options);
    if (!client) {
        LOG(ERROR) << "getHttpClient failed";
    }
    return client;
}

// Blocks until the exchange is over. It returns nothing; the outcome is read from the response's
// status.
void WdcObjectHttpBaseCall::sendGuarded(const std::shared_ptr<WdoHttpClient>& client,
                                        const std::shared_ptr<WdcObjectHttpRequest>& request,
                                        const std::shared_ptr<WdcObjectHttpResponse>& response) {
    client->sendRequest(request, response);
}

void WdcObjectHttpBaseCall::adoptStatus(std::shared_ptr<WdcStoreHandleCtx>& ctx,
                                        const std::shared_ptr<WdcObjectHttpResponse>& response) {
    ctx->setStatus(response->getStatus());
}

// Null means that nothing may be sent, whether the client was missing or the preparation refused.
// In both cases endExchange is not reached, so neither the failure log nor the failed hook runs,
// and a prepare hook has to report its own reason.
std::shared_ptr<WdoHttpClient> WdcObjectHttpBaseCall::beginExchange(std::shared_ptr<WdcStoreHandleCtx>& ctx,
                                                                    const Exchange& exchange, CommonTimer& timer) {
    auto client = acquireClient(ctx);
    if (!client) return nullptr;
    // The start text is optional; without it the general description is announced.
    logAnnouncement(exchange.start ? exchange.start : exchange.what);
    // Reset after the announcement and before the preparation, so the logged duration includes the
    // time spent in prepare.
    timer.reset();
    if (exchange.prepare && !exchange.prepare()) return nullptr;
    return client;
}

// Returns true only if the final status code is 0. The context takes the status before any hook
// runs, so hooks and callers find it there.
bool WdcObjectHttpBaseCall::endExchange(std::shared_ptr<WdcStoreHandleCtx>& ctx,
                                        const std::shared_ptr<WdcObjectHttpResponse>& response,
                                        const Exchange& exchange) {
    adoptStatus(ctx, response);
    if (response->getStatus()->code == 0) return true;
    // Gives the caller a chance to resolve a failure. If settle returns true, the response is
    // judged afresh: a new code of 0 makes the exchange a success with no failure line, any other
    // code goes on to the log below. If it returns false, the first status stands.
    if (exchange.settle && exchange.settle()) {
        // The settled response holds a new status object: the context takes that one.
        adoptStatus(ctx, response);
        if (response->getStatus()->code == 0) return true;
    }
    // Logged before the failed hook, so the line shows the status as it was when the exchange was
    // given up.
    logFailure(response, exchange);
    if (exchange.failed) exchange.failed();
    return false;
}

bool WdcObjectHttpBaseCall::runExchange(std::shared_ptr<WdcStoreHandleCtx>& ctx,
                                        const std::shared_ptr<WdcObjectHttpRequest>& request,
                                        const std::shared_ptr<WdcObjectHttpResponse>& response,
                                        const Exchange& exchange, CommonTimer& timer) {
    auto client = beginExchange(ctx, exchange, timer);
    if (!client) return false;
    sendGuarded(client, request, response);
    return endExchange(ctx, response, exchange);
}

// The coroutine form of runExchange, with the same steps in the same order. ExchangeArg decides
// who owns the exchange: a reference leaves it with the caller, a value puts it into the coroutine
// frame. Request and response are held by the frame, but the context and the timer are references
// in both forms and must live until the coroutine has finished.
template <class ExchangeArg>
fluxcoro::coro::Lazy<bool> WdcObjectHttpBaseCall::exchangeLazily(std::shared_ptr<WdcStoreHandleCtx>& ctx,
                                                                 std::shared_ptr<WdcObjectHttpRequest> request,
                                                                 std::shared_ptr<WdcObjectHttpResponse> response,
                                                                 ExchangeArg exchange, CommonTimer& timer) {
    auto client = beginExchange(ctx, exchange, timer);
    if (!client) co_return false;
    // An exception out of the send comes back as the response's failed status.
    co_await client->asyncSendRequest(request, response);
    co_return endExchange(ctx, response, exchange);
}

fluxcoro::coro::Lazy<bool> WdcObjectHttpBaseCall::lazyRunExchange(std::shared_ptr<WdcStoreHandleCtx>& ctx,
                                                                  std::shared_ptr<WdcObjectHttpRequest> request,
                                                                  std::shared_ptr<WdcObjectHttpResponse> response,
                                                                  const Exchange& exchange, CommonTimer& timer) {
    // Passes the exchange by reference, so the caller has to keep it alive until the returned Lazy
    // has run to its end.
    return exchangeLazily<const Exchange&>(ctx, std::move(request), std::move(response), exchange, timer);
}

bool WdcObjectHttpBaseCall::runExchange(std::shared_ptr<WdcStoreHandleCtx>& ctx,
                                        const std::shared_ptr<WdcObjectHttpRequest>& request,
                                        const std::shared_ptr<WdcObjectHttpResponse>& response,
                                        const Describe& describe, int failureVerbosity, CommonTimer& timer) {
    // The temporary exchange lives until this blocking call returns. Its hooks are unset, so a
    // failure is only logged.
    return runExchange(ctx, request, response, Exchange{.what = describe, .failureVerbosity = failureVerbosity}, timer);
}

fluxcoro::coro::Lazy<bool> WdcObjectHttpBaseCall::lazyRunExchange(std::shared_ptr<WdcStoreHandleCtx>& ctx,
                                                                  std::shared_ptr<WdcObjectHttpRequest> request,
                                                                  std::shared_ptr<WdcObjectHttpResponse> response,
                                                                  Describe describe, int failureVerbosity,
                                                                  CommonTimer& timer) {
    // The exchange lives in the one coroutine frame that runs it.
    return exchangeLazily<Exchange>(ctx, std::move(request), std::move(response),
                                    Exchange{.what = std::move(describe), .failureVerbosity = failureVerbosity}, timer);
}

// To be called once the caller has worked on the response, with the timer that beginExchange
// reset. The status is checked again because that work may have turned a good response into a
// failed one. The context is left alone here.
bool WdcObjectHttpBaseCall::finishExchange(const std::shared_ptr<WdcObjectHttpResponse>& response,
                                           const Exchange& exchange, const CommonTimer& timer) {
    if (response->getStatus()->code != 0) {
        logFailure(response, exchange);
        return false;
    }
    logSuccess(response, exchange, timer);
    return true;
}

// The short form for callers with only a description: no result text, and the long form of the
// request id.
bool WdcObjectHttpBaseCall::finishExchange(const std::shared_ptr<WdcObjectHttpResponse>& response,
                                           const Describe& describe, int failureVerbosity, const CommonTimer& timer) {
    if (response->getStatus()->code != 0) {
        logFailure(response, describe, failureVerbosity);
        return false;
    }
    logSuccess(response, describe, timer);
    return true;
}

void WdcObjectHttpBaseCall::logAnnouncement(const Describe& describe) {
    // The description is a function, called only when the line is really written, so quiet runs do
    // not pay for building the text.
    if (wcomlog::verbosity() > 2) LOG(INFO) << describe();
}

void WdcObjectHttpBaseCall::logFailure(const std::shared_ptr<WdcObjectHttpResponse>& response,
                                       const Exchange& exchange) {
    writeFailure(response, exchange.what, exchange.failureVerbosity, exchange.compactRequestId);
}

void WdcObjectHttpBaseCall::logFailure(const std::shared_ptr<WdcObjectHttpResponse>& response, const Describe& describe,
                                       int failureVerbosity) {
    writeFailure(response, describe, failureVerbosity, false);
}

void WdcObjectHttpBaseCall::logSuccess(const std::shared_ptr<WdcObjectHttpResponse>& response, const Exchange& exchange,
                                       const CommonTimer& timer) {
    writeSuccess(response, exchange.what, exchange.result, timer, exchange.compactRequestId, exchange.blankServerTime);
}

void WdcObjectHttpBaseCall::logSuccess(const std::shared_ptr<WdcObjectHttpResponse>& response, const Describe& describe,
                                       const CommonTimer& timer) {
    // The null result adds nothing to the line, and a missing server time shows as the null text.
    writeSuccess(response, describe, nullptr, timer, false, false);
}

void WdcObjectHttpBaseCall::writeFailure(const std::shared_ptr<WdcObjectHttpResponse>& response, const Describe& what,
                                         int failureVerbosity, bool compactRequestId) {
    // The limit is exclusive: with failureVerbosity 2 the line appears from level 3 on, with 0
    // from level 1 on. Callers use this to keep expected failures quiet.
    if (wcomlog::verbosity() <= failureVerbosity) return;
    auto status = response->getStatus();
    // The description follows "Failed to " here and "Successfully " in writeSuccess, so it has to
    // be a verb phrase that reads well after both.
    LOG(INFO) << requestIdPrefix(response, compactRequestId) << "Failed to " << what()
              << ", errorCode: " << status->code << ", errorMessage: " << shown(status->message);
}

void WdcObjectHttpBaseCall::writeSuccess(const std::shared_ptr<WdcObjectHttpResponse>& response, const Describe& what,
                                         const Describe& result, const CommonTimer& timer, bool compactRequestId,
                                         bool blankServerTime) {
    // The same fixed limit as for the announcement: a successful exchange shows either both lines
    // or neither.
    if (wcomlog::verbosity() <= 2) return;
    auto& headers = response->getHeaders();
    auto serverTime = headers.find("x-kvy-server-time");
    LOG(INFO) << requestIdPrefix(response, compactRequestId) << "Successfully " << what()
              << (result ? result() : std::string()) << " dur " << timer.elapsed2() << " kvyServerElapsed "
              << (serverTime != headers.end() ? shown(serverTime->second)
                                              : std::string(blankServerTime ? "" : kWcomNullText));
}

std::string WdcObjectHttpBaseCall::requestIdPrefix(const std::shared_ptr<WdcObjectHttpResponse>& response) {
    return requestIdPrefix(response, false);
}

// Puts the service's request id in front of a log line. The id "ab12" gives "[RequestId:ab12] " in
// the compact form and "[ RequestId : ab12 ] " otherwise; without the header the null text stands
// in its place.
std::string WdcObjectHttpBaseCall::requestIdPrefix(const std::shared_ptr<WdcObjectHttpResponse>& response,
                                                   bool compact) {
    auto& headers = response->getHeaders();
    auto id = headers.find("x-kvy-request-id");
    // The id is the service's word: it may echo the request, credentials included.
    const std::string shownId =
        id != headers.end() ? WcomSecretMask::maskAnswer(shown(id->second)) : std::string(kWcomNullText);
    return compact ? "[RequestId:" + shownId + "] " : "[ RequestId : " + shownId + " ] ";
}

// Makes a text fit for a log line: null becomes a visible word, and anything else goes through
// escapeControl first, because messages and header values come from outside.
std::string WdcObjectHttpBaseCall::shown(const StringPtr& text) {
    return text ? WdcUtils::escapeControl(*text) : std::string(kWcomNullText);
}

std::shared_ptr<WdoMetricsService> WdcObjectHttpBaseCall::metrics() {
    // Asked of the core at each call, unlike the client service, which is kept after the first.
    return WdoStoreCore::getInstance().getMetricsService();
}
