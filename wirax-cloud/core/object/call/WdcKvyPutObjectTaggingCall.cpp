/*
 * Writes the tags of one object in a single exchange. Bucket, object and one of the three forms of
 * tag map go into the request; execute then prepares it, sends it, parses the answer's headers and
 * closes the exchange. The setters have to come before execute, since the preparation works on
 * what the request holds at that time.
 */
#include "wirax-cloud/core/object/call/WdcKvyPutObjectTaggingCall.h"

#include "wirax-base/core/CommonTimer.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/request/WdcKvyPutObjectTaggingRequest.h"
#include "wirax-cloud/core/object/response/WdcKvyPutObjectTaggingResponse.h"

WdcKvyPutObjectTaggingCall::WdcKvyPutObjectTaggingCall(std::shared_ptr<WdcObjectHttpOptions> opts)
    : WdcObjectHttpBaseCall(std::move(opts)),
      request(std::make_shared<WdcKvyPutObjectTaggingRequest>("PUT")),
      response(std::make_shared<WdcKvyPutObjectTaggingResponse>()) {
    request->setOperation(WDC_OP_PUT_OBJECT_TAGGING);
    initRequestWithOptions(request);
}

WdcKvyPutObjectTaggingCall::~WdcKvyPutObjectTaggingCall() {
    response.reset();
    request.reset();
}

void WdcKvyPutObjectTaggingCall::setBucket(StringPtr bucket) { request->setBucket(std::move(bucket)); }
void WdcKvyPutObjectTaggingCall::setObject(StringPtr object) { request->setObject(std::move(object)); }
// This setter and the two after it pass the caller's map straight on; how names and values are
// treated is up to the request, so choosing the setter chooses the treatment.
void WdcKvyPutObjectTaggingCall::setTagPair(const std::shared_ptr<WdoStringPairMap>& tags) {
    request->setTagPair(tags);
}
void WdcKvyPutObjectTaggingCall::setStoredTagPair(const std::shared_ptr<WdoStringPairMap>& tags) {
    request->setStoredTagPair(tags);
}
void WdcKvyPutObjectTaggingCall::setTagPairAsStored(const std::shared_ptr<WdoStringPairMap>& tags) {
    request->setTagPairAsStored(tags);
}

void WdcKvyPutObjectTaggingCall::execute(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    const auto object = request->getObject();
    const auto bucket = request->getBucket();
    const Describe describe = [&] { return "KvyPutObjectTagging " + shown(object) + " to bucket " + shown(bucket); };
    CommonTimer timer;
    request->prepareRequest();
    if (!runExchange(ctx, request, response, describe, 1, timer)) return;
    // The overload for headers is used here, unlike the get-tagging call, which parses the body.
    response->parseXml(response->getHeaders());
    finishExchange(response, describe, 1, timer);
}
