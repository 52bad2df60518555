#include "wirax-cloud/core/object/call/WdcCopyObjectInnerCall.h"

#include "wirax-base/core/CommonTimer.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/WdcObjectIdentity.h"
#include "wirax-cloud/core/object/request/WdcKvyCopyObjectRequest.h"
#include "wirax-cloud/core/object/request/WdcS3CopyObjectRequest.h"
#include "wirax-cloud/core/object/response/WdcKvyCopyObjectResponse.h"
#include "wirax-cloud/core/object/response/WdcS3CopyObjectResponse.h"

WdcCopyObjectInnerCall::WdcCopyObjectInnerCall(std::shared_ptr<WdcObjectHttpOptions> opts)
    : WdcObjectHttpBaseCall(std::move(opts)) {
    if (options->getObjectType() == WDC_OBJECT_TYPE_S3) {
        request = std::make_shared<WdcS3CopyObjectRequest>("PUT");
        response = std::make_shared<WdcS3CopyObjectResponse>();
    } else {
        request = std::make_shared<WdcKvyCopyObjectRequest>("PUT");
        response = std::make_shared<WdcKvyCopyObjectResponse>();
    }
    request->setOperation(WDC_OP_COPY_OBJECT);
    initRequestWithOptions(request);
}

WdcCopyObjectInnerCall::~WdcCopyObjectInnerCall() {
    response.reset();
    request.reset();
}

void WdcCopyObjectInnerCall::setSrcBucket(StringPtr v) { request->setSrcBucket(std::move(v)); }
void WdcCopyObjectInnerCall::setSrcObject(StringPtr v) { request->setSrcObject(std::move(v)); }
void WdcCopyObjectInnerCall::setDstBucket(StringPtr v) { request->setDstBucket(std::move(v)); }
void WdcCopyObjectInnerCall::setDstObject(StringPtr v) { request->setDstObject(std::move(v)); }
void WdcCopyObjectInnerCall::setStorageClass(StringPtr v) { request->setStorageClass(std::move(v)); }
void WdcCopyObjectInnerCall::setVersionId(StringPtr v) { request->setVersionId(std::move(v)); }
void WdcCopyObjectInnerCall::setForbidOverwrite(bool v) { request->setForbidOverwrite(v); }
void WdcCopyObjectInnerCall::setTaggingDirective(bool v) { request->setTaggingDirective(v); }
void WdcCopyObjectInnerCall::setMetadataDirective(bool v) { request->setMetadataDirective(v); }
void WdcCopyObjectInnerCall::setMetaInfo(std::shared_ptr<WdoFileMetaInfo> metaInfo) {
    if (metaInfo) request->setMetaInfo(metaInfo);
}
void WdcCopyObjectInnerCall::setChecksum(StringPtr crc32) {
    if (crc32 && !crc32->empty()) request->setChecksum(crc32);
}

void WdcCopyObjectInnerCall::setSourceIfMatch(StringPtr etag) { request->setSourceIfMatch(etag); }
void WdcCopyObjectInnerCall::setUserMeta(const std::string& header, StringPtr value) {
    request->setUserMeta(header, value);
}

bool WdcCopyObjectInnerCall::mayHaveStoredBefore() const { return wdcMayHaveStoredBefore(*request); }

void WdcCopyObjectInnerCall::execute(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    const auto srcBucket = request->getSrcBucket();
    const auto dstBucket = request->getBucket();
    const auto srcObject = request->getSrcObject();
    const auto dstObject = request->getDstObject();
    const Describe describe = [&] {
        return "CopyObject object " + shown(srcBucket) + "#" + shown(srcObject) + " to " + shown(dstBucket) + "#" +
               shown(dstObject);
    };
    CommonTimer timer;
    request->prepareRequest();
    if (!runExchange(ctx, request, response, describe, 1, timer)) return;
    response->parseXml(response->getHeaders());
    finishExchange(response, describe, 1, timer);
}
