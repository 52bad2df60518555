#include "wirax-cloud/ccapi/object/WdcUploadPartCopyCall.h"

#include "wirax-cloud/ccapi/object/WdcObjectCallFrame.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/call/WdcUploadPartCopyInnerCall.h"
#include "wirax-cloud/core/object/response/WdcUploadPartCopyInnerResponse.h"
#include "wirax-store/core/WdoUploadPartCopyResult.h"

namespace {
bool present(const std::shared_ptr<std::string>& text) { return text && !text->empty(); }
}  // namespace

void WdcUploadPartCopyCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    auto prepared = WdcObjectCallFrame::prepare(ctx, options, false);
    if (!prepared) {
        result.reset();
        return;
    }
    WdcUploadPartCopyInnerCall inner(prepared.options);
    inner.setSrcBucket(options->srcBucket);
    inner.setSrcObject(options->srcKey);
    inner.setDstBucket(options->bucket);
    inner.setDstObject(options->key);
    inner.setUploadId(options->uploadId);
    inner.setPartNum(options->partNumber);
    if (options->useRange) inner.setRange(options->rangeStart, options->rangeEnd);
    if (present(options->srcVersionId)) inner.setVersionId(options->srcVersionId);
    if (present(options->ifMatch)) inner.setMatch(options->ifMatch);
    if (present(options->ifNoneMatch)) inner.setNoneMatch(options->ifNoneMatch);
    if (present(options->ifModifiedSince)) inner.setModifiedSince(options->ifModifiedSince);
    if (present(options->ifUnmodifiedSince)) inner.setUnmodifiedSince(options->ifUnmodifiedSince);
    inner.execute(prepared.ctx);
    auto response = inner.getResponse();
    if (!prepared.ctx->isOk() || !response) {
        result.reset();
        return;
    }
    auto copied = std::make_shared<WdoUploadPartCopyResult>();
    copied->etag = response->getEtag();
    copied->lastModifyTime = response->getLastModifyTime();
    result = std::move(copied);
}
