#include "wirax-cloud/core/object/call/WdcCompleteMultipartUploadInnerCall.h"

#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/request/WdcKvyCompleteMultipartUploadRequest.h"
#include "wirax-cloud/core/object/request/WdcS3CompleteMultipartUploadRequest.h"
#include "wirax-cloud/core/object/response/WdcKvyCompleteMultipartUploadResponse.h"
#include "wirax-cloud/core/object/response/WdcS3CompleteMultipartUploadResponse.h"

WdcCompleteMultipartUploadInnerCall::WdcCompleteMultipartUploadInnerCall(std::shared_ptr<WdcObjectHttpOptions> opts)
    : WdcObjectHttpBaseCall(std::move(opts)) {
    if (options->getObjectType() == WDC_OBJECT_TYPE_S3) {
        request = std::make_shared<WdcS3CompleteMultipartUploadRequest>("POST");
        response = std::make_shared<WdcS3CompleteMultipartUploadResponse>();
    } else {
        request = std::make_shared<WdcKvyCompleteMultipartUploadRequest>("POST");
        response = std::make_shared<WdcKvyCompleteMultipartUploadResponse>();
    }
    request->setOperation(WDC_OP_COMPLETE_MULTIPART_UPLOAD);
    initRequestWithOptions(request);
}

WdcCompleteMultipartUploadInnerCall::~WdcCompleteMultipartUploadInnerCall() {
    response.reset();
    request.reset();
}

void WdcCompleteMultipartUploadInnerCall::setBucket(StringPtr bucket) { request->setBucket(std::move(bucket)); }
void WdcCompleteMultipartUploadInnerCall::setObject(StringPtr key) { request->setObject(std::move(key)); }
void WdcCompleteMultipartUploadInnerCall::setUploadId(StringPtr uploadId) { request->setUploadId(std::move(uploadId)); }
void WdcCompleteMultipartUploadInnerCall::setParts(std::shared_ptr<PartList> parts) {
    request->setParts(std::move(parts));
}
void WdcCompleteMultipartUploadInnerCall::setEncodingType(StringPtr encodingType) {
    if (encodingType && !encodingType->empty()) request->setEncodingType(std::move(encodingType));
}
void WdcCompleteMultipartUploadInnerCall::setForbidOverwrite(bool forbidOverwrite) {
    request->setForbidOverwrite(forbidOverwrite);
}

void WdcCompleteMultipartUploadInnerCall::execute(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    auto client = acquireClient(ctx);
    if (!client) return;
    const auto where = "object " + shown(request->getObject()) + " from bucket " + shown(request->getBucket());
    const auto uploadId = shown(request->getUploadId());
    if (FLAGS_v >= 3) LOG(INFO) << "CompleteMultipartUpload " << where;
    CommonTimer timer;
    request->prepareRequest(ctx);
    if (!ctx->isOk()) return;
    sendGuarded(client, request, response);
    adoptStatus(ctx, response);
    const auto status = response->getStatus();
    if (status->code != 0) {
        if (FLAGS_v >= 2) {
            LOG(INFO) << requestIdPrefix(response) << "Failed to CompleteMultipartUpload " << where << " uploadId "
                      << uploadId << ", errorCode: " << status->code << ", errorMessage: " << shown(status->message);
        }
        return;
    }
    response->parseXml(response->getHeaders());
    if (!response->parseXml(*response->getBody())) return;
    if (FLAGS_v >= 3) {
        LOG(INFO) << requestIdPrefix(response) << "Successfully CompleteMultipartUpload " << where << " uploadId "
                  << uploadId << " dur " << timer.elapsed2() << " kvyServerElapsed "
                  << shown(response->getServerTime());
    }
}
