#include "wirax-cloud/ccapi/object/WdcListMultipartUploadsCall.h"

#include "wirax-cloud/ccapi/object/WdcObjectCallFrame.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/call/WdcListMultipartUploadsInnerCall.h"
#include "wirax-cloud/core/object/response/WdcListMultipartUploadsInnerResponse.h"
#include "wirax-store/core/WdoListMultipartUploadsResult.h"

void WdcListMultipartUploadsCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    auto prepared = WdcObjectCallFrame::prepare(ctx, options, false);
    if (!prepared) {
        result.reset();
        return;
    }
    WdcListMultipartUploadsInnerCall inner(prepared.options);
    inner.setBucket(options->bucket);
    inner.setPrefix(options->key);
    inner.setMaxUploads(options->maxUploads);
    inner.setKeyMarker(options->keyMarker);
    inner.setUploadIdMarker(options->uploadIdMarker);
    inner.setDelimiter(options->delimiter);
    inner.setEncodingType(options->encodingType);
    inner.execute(prepared.ctx);
    const auto& response = inner.getResponse();
    if (!prepared.ctx->isOk() || !response) {
        result.reset();
        return;
    }
    auto page = std::make_shared<WdoListMultipartUploadsResult>();
    page->bucket = WdcObjectCallFrame::orEmpty(response->getBucket());
    page->prefix = WdcObjectCallFrame::orEmpty(response->getPrefix());
    page->delimiter = WdcObjectCallFrame::orEmpty(response->getDelimiter());
    page->keyMarker = WdcObjectCallFrame::orEmpty(response->getKeyMarker());
    page->uploadIdMarker = WdcObjectCallFrame::orEmpty(response->getUploadIdMarker());
    page->nextKeyMarker = WdcObjectCallFrame::orEmpty(response->getNextKeyMarker());
    page->nextUploadIdMarker = WdcObjectCallFrame::orEmpty(response->getNextUploadIdMarker());
    page->maxUploads = static_cast<int32_t>(response->getMaxUploads());
    page->truncated = response->isTruncated();
    if (response->getCommonPrefix()) page->commonPrefixes = response->getCommonPrefix();
    page->uploadList = response->getUploadList();
    result = std::move(page);
}
