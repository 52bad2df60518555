#include "wirax-cloud/core/object/call/WdcAbortMultipartUploadInnerCall.h"

#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/request/WdcKvyAbortMultipartUploadRequest.h"
#include "wirax-cloud/core/object/request/WdcS3AbortMultipartUploadRequest.h"
#include "wirax-cloud/core/object/response/WdcKvyAbortMultipartUploadResponse.h"
#include "wirax-cloud/core/object/response/WdcS3AbortMultipartUploadResponse.h"

WdcAbortMultipartUploadInnerCall::WdcAbortMultipartUploadInnerCall(std::shared_ptr<WdcObjectHttpOptions> opts)
    : WdcObjectHttpBaseCall(std::move(opts)) {
    if (options->getObjectType() == WDC_OBJECT_TYPE_S3) {
        request = std::make_shared<WdcS3AbortMultipartUploadRequest>("DELETE");
        response = std::make_shared<WdcS3AbortMultipartUploadResponse>();
    } else {
        request = std::make_shared<WdcKvyAbortMultipartUploadRequest>("DELETE");
        response = std::make_shared<WdcKvyAbortMultipartUploadResponse>();
    }
    request->setOperation(WDC_OP_ABORT_MULTIPART_UPLOAD);
    initRequestWithOptions(request);
}

WdcAbortMultipartUploadInnerCall::~WdcAbortMultipartUploadInnerCall() {
    response.reset();
    request.reset();
}

void WdcAbortMultipartUploadInnerCall::setBucket(StringPtr bucket) { request->setBucket(std::move(bucket)); }
void WdcAbortMultipartUploadInnerCall::setObject(StringPtr key) { request->setObject(std::move(key)); }
void WdcAbortMultipartUploadInnerCall::setUploadId(StringPtr uploadId) { request->setUploadId(std::move(uploadId)); }

void WdcAbortMultipartUploadInnerCall::execute(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    auto client = acquireClient(ctx);
    if (!client) return;
    const auto where = "object " + shown(request->getObject()) + " from bucket " + shown(request->getBucket());
    const auto uploadId = shown(request->getUploadId());
    if (FLAGS_v >= 3) LOG(INFO) << "AbortMultipartUpload " << where;
    CommonTimer timer;
    request->prepareRequest();
    sendGuarded(client, request, response);
    adoptStatus(ctx, response);
    const auto status = response->getStatus();
    if (status->code != 0) {
        if (FLAGS_v >= 2) {
            LOG(INFO) << requestIdPrefix(response) << "Failed to AbortMultipartUpload " << where << " uploadId "
                      << uploadId << ", errorCode: " << status->code << ", errorMessage: " << shown(status->message);
        }
        return;
    }
    if (FLAGS_v >= 3) {
        LOG(INFO) << requestIdPrefix(response) << "Successfully AbortMultipartUpload " << where << " uploadId "
                  << uploadId << " dur " << timer.elapsed2() << " kvyServerElapsed "
                  << shown(response->getServerTime());
    }
}
