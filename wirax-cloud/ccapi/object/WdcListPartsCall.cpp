#include "wirax-cloud/ccapi/object/WdcListPartsCall.h"

#include "wirax-cloud/ccapi/object/WdcObjectCallFrame.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/call/WdcListPartsInnerCall.h"
#include "wirax-cloud/core/object/response/WdcListPartsInnerResponse.h"
#include "wirax-store/core/WdoListPartsResult.h"

void WdcListPartsCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    auto prepared = WdcObjectCallFrame::prepare(ctx, options, false);
    if (!prepared) {
        result.reset();
        return;
    }
    WdcListPartsInnerCall inner(prepared.options);
    inner.setBucket(options->bucket);
    inner.setObject(options->key);
    inner.setUploadId(options->uploadId);
    inner.setPartNumMarker(options->partNumberMarker);
    inner.setMaxParts(options->maxParts);
    inner.setEncodingType(options->encodingType);
    inner.execute(prepared.ctx);
    const auto& response = inner.getResponse();
    if (!prepared.ctx->isOk() || !response) {
        result.reset();
        return;
    }
    auto page = std::make_shared<WdoListPartsResult>();
    page->bucket = WdcObjectCallFrame::orEmpty(response->getBucket());
    page->object = WdcObjectCallFrame::orEmpty(response->getObject());
    page->uploadId = WdcObjectCallFrame::orEmpty(response->getUploadId());
    page->maxParts = response->getMaxParts();
    page->nextPartNumberMarker = response->getNextPartNumberMarker();
    page->truncated = response->isTruncated();
    page->partList = response->getPartList();
    result = std::move(page);
}
