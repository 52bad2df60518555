/*
 * Makes one key a link to another in a single exchange. The setters name both ends, execute builds
 * its log words, hands the preparation to the base class as a hook and, on success, lets the
 * response parse the headers. Both ends have to be set before execute.
 */
#include "wirax-cloud/core/object/call/WdcKvyPrefixLinkCall.h"

#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/request/WdcKvyPrefixLinkRequest.h"
#include "wirax-cloud/core/object/response/WdcKvyPrefixLinkResponse.h"

WdcKvyPrefixLinkCall::WdcKvyPrefixLinkCall(std::shared_ptr<WdcObjectHttpOptions> opts)
    : WdcObjectHttpBaseCall(std::move(opts)),
      request(std::make_shared<WdcKvyPrefixLinkRequest>("PUT")),
      response(std::make_shared<WdcKvyPrefixLinkResponse>()) {
    request->setOperation(WDC_OP_PREFIX_LINK);
    initRequestWithOptions(request);
    // The test reads the base class's options member, because the constructor's own argument has
    // been moved from by now. The line ends in 1 when the options carry request headers, otherwise
    // in 0.
    if (wcomlog::verbosity() > 4) LOG(INFO) << "PrefixLinkCall()" << (options->getRequestHeaders() ? 1 : 0);
}

WdcKvyPrefixLinkCall::~WdcKvyPrefixLinkCall() {
    response.reset();
    request.reset();
}

void WdcKvyPrefixLinkCall::setSrcBucket(StringPtr bucket) { request->setSrcBucket(std::move(bucket)); }
void WdcKvyPrefixLinkCall::setDstBucket(StringPtr bucket) { request->setDstBucket(std::move(bucket)); }
void WdcKvyPrefixLinkCall::setSrcObject(StringPtr key) { request->setSrcObject(std::move(key)); }
void WdcKvyPrefixLinkCall::setDstObject(StringPtr key) { request->setDstObject(std::move(key)); }

void WdcKvyPrefixLinkCall::execute(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    // The source bucket stands for both ends in the log words, as the link stays within one
    // bucket: source a and destination c in bucket b give "PrefixLink object b#a to b#c".
    const auto bucket = shown(request->getSrcBucket());
    // The words as they are before the request's preparation.
    const auto what = "PrefixLink object " + bucket + "#" + shown(request->getSrcObject()) + " to " + bucket + "#" +
                      shown(request->getDstObject());
    const Exchange exchange{
        .what = [&] { return what; },
        .prepare = preparing(request),
    };
    CommonTimer timer;
    if (!runExchange(ctx, request, response, exchange, timer)) return;
    response->parseXml(response->getHeaders());
    logSuccess(response, exchange, timer);
}
