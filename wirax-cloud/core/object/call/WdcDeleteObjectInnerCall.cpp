#include "wirax-cloud/core/object/call/WdcDeleteObjectInnerCall.h"

#include "wirax-base/core/CommonTimer.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/request/WdcKvyDeleteObjectRequest.h"
#include "wirax-cloud/core/object/request/WdcS3DeleteObjectRequest.h"
#include "wirax-cloud/core/object/response/WdcKvyDeleteObjectResponse.h"
#include "wirax-cloud/core/object/response/WdcS3DeleteObjectResponse.h"

WdcDeleteObjectInnerCall::WdcDeleteObjectInnerCall(std::shared_ptr<WdcObjectHttpOptions> opts)
    : WdcObjectHttpBaseCall(std::move(opts)) {
    if (options->getObjectType() == WDC_OBJECT_TYPE_S3) {
        request = std::make_shared<WdcS3DeleteObjectRequest>("DELETE");
        response = std::make_shared<WdcS3DeleteObjectResponse>();
    } else {
        request = std::make_shared<WdcKvyDeleteObjectRequest>("DELETE");
        response = std::make_shared<WdcKvyDeleteObjectResponse>();
    }
    request->setOperation(WDC_OP_DELETE_OBJECT);
    initRequestWithOptions(request);
}

WdcDeleteObjectInnerCall::~WdcDeleteObjectInnerCall() {
    response.reset();
    request.reset();
}

void WdcDeleteObjectInnerCall::setBucket(StringPtr bucket) { request->setBucket(std::move(bucket)); }
void WdcDeleteObjectInnerCall::setObject(StringPtr object) { request->setObject(std::move(object)); }
void WdcDeleteObjectInnerCall::setVersionId(StringPtr versionId) { request->setVersionId(std::move(versionId)); }

void WdcDeleteObjectInnerCall::execute(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    const auto object = request->getObject();
    const auto bucket = request->getBucket();
    const Describe describe = [&] { return "DeleteObject " + shown(object) + " from bucket " + shown(bucket); };
    CommonTimer timer;
    request->prepareRequest();
    if (!runExchange(ctx, request, response, describe, 1, timer)) return;
    response->parseXml(response->getHeaders());
    finishExchange(response, describe, 1, timer);
}
