#include "wirax-cloud/core/object/call/WdcCompleteMultipartUploadInnerCall.h"

#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/call/WdcInnerCallSteps.h"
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
    auto client = WdcInnerCallSteps::httpClient(httpClientService, ctx, options);
    if (!client) return;
    const auto where = "object " + WdcInnerCallSteps::text(request->getObject()) + " from bucket " +
                       WdcInnerCallSteps::text(request->getBucket());
    const auto uploadId = WdcInnerCallSteps::text(request->getUploadId());
    if (FLAGS_v >= 3) LOG(INFO) << "CompleteMultipartUpload " << where;
    CommonTimer timer;
    request->prepareRequest(ctx);
    if (!ctx->isOk()) return;
    WdcInnerCallSteps::send(client, request, response, ctx);
    const auto status = response->getStatus();
    if (status->code != 0) {
        if (FLAGS_v >= 2) {
            LOG(INFO) << WdcInnerCallSteps::requestIdPrefix(response) << "Failed to CompleteMultipartUpload " << where
                      << " uploadId " << uploadId << ", errorCode: " << status->code
                      << ", errorMessage: " << WdcInnerCallSteps::text(status->message);
        }
        return;
    }
    response->parseXml(response->getHeaders());
    if (!response->parseXml(*response->getBody())) {
        WdcInnerCallSteps::failUnreadableAnswer(ctx, "CompleteMultipartUpload");
        return;
    }
    if (FLAGS_v >= 3) {
        LOG(INFO) << WdcInnerCallSteps::requestIdPrefix(response) << "Successfully CompleteMultipartUpload " << where
                  << " uploadId " << uploadId << " dur " << timer.elapsed2() << " kvyServerElapsed "
                  << WdcInnerCallSteps::text(response->getServerTime());
    }
}
