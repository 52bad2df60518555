/*
 * Builds the query and XML body of the request that completes a multipart upload, reporting a
 * missing part list through the handle context.
 */
#include "wirax-cloud/core/object/request/WdcCompleteMultipartUploadInnerRequest.h"

#include "wirax-cloud/core/WdcUtils.h"
#include "wirax-store/core/WdoHandleCtx.h"

WdcCompleteMultipartUploadInnerRequest::WdcCompleteMultipartUploadInnerRequest(std::string label)
    : name(std::move(label)),
      uploadIdKey(std::make_shared<std::string>("uploadId")),
      uploadId(std::make_shared<std::string>()) {
    setMethod(POST);
}

void WdcCompleteMultipartUploadInnerRequest::prepareRequest(const std::shared_ptr<WdoHandleCtx>& ctx) {
    // A null id is sent as an empty value, so the parameter is present in either case.
    addQueryParam(uploadIdKey, uploadId ? uploadId : std::make_shared<std::string>());
    if (!parts) {
        // Completing with no list would assemble nothing, or whatever the store guesses.
        ctx->setError(4120, "mpu part list is null");
        return;
    }
    auto body = WdcUtils::buildMultipartsObjectsXml(ctx, parts);
    // An error already in ctx also keeps the body from being set.
    if (ctx->isOk() && body) setBody(body);
}
