#include "wirax-cloud/ccapi/object/WdcListObjectsCall.h"

#include "wirax-cloud/ccapi/object/WdcObjectCallFrame.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/call/WdcListObjectsInnerCall.h"
#include "wirax-cloud/core/object/response/WdcListObjectsInnerResponse.h"
#include "wirax-store/core/WdoListObjectsResult.h"

void WdcListObjectsCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    auto prepared = WdcObjectCallFrame::prepare(ctx, options, false);
    if (!prepared) {
        result.reset();
        return;
    }
    WdcListObjectsInnerCall inner(prepared.options);
    inner.setBucket(options->bucket);
    inner.setPrefix(options->key);
    inner.setMaxKeys(options->maxKeys);
    inner.setDelimter(options->delimiter);
    inner.setMarker(options->marker);
    inner.setEncodingType(options->encodingType);
    inner.execute(prepared.ctx);
    auto response = inner.getResponse();
    if (!prepared.ctx->isOk() || !response) {
        result.reset();
        return;
    }
    auto page = std::make_shared<WdoListObjectsResult>();
    if (response->getObjectList()) {
        page->objectList = response->getObjectList();
    }
    if (response->getCommonPrefix()) {
        page->commonPrefixes = response->getCommonPrefix();
    }
    page->nextMarker = WdcObjectCallFrame::orEmpty(response->getNextMarker());
    page->truncated = response->isTruncated();
    page->bucket = WdcObjectCallFrame::orEmpty(response->getBucket());
    page->prefix = WdcObjectCallFrame::orEmpty(response->getPrefix());
    page->marker = WdcObjectCallFrame::orEmpty(response->getMarker());
    page->maxKeys = static_cast<int32_t>(response->getMaxKeys());
    page->delimiter = WdcObjectCallFrame::orEmpty(response->getDelimiter());
    page->size = static_cast<int32_t>(response->getSize());
    result = std::move(page);
}
