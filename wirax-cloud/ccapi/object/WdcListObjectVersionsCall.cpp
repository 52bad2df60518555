#include "wirax-cloud/ccapi/object/WdcListObjectVersionsCall.h"

#include "wirax-cloud/ccapi/object/WdcObjectCallFrame.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/call/WdcListObjectVersionsInnerCall.h"
#include "wirax-cloud/core/object/response/WdcListObjectVersionsInnerResponse.h"
#include "wirax-store/core/WdoListObjectVersionsResult.h"

void WdcListObjectVersionsCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    auto prepared = WdcObjectCallFrame::prepare(ctx, options, false);
    if (!prepared) {
        result.reset();
        return;
    }
    WdcListObjectVersionsInnerCall inner(prepared.options);
    inner.setBucket(options->bucket);
    inner.setPrefix(options->key);
    inner.setMaxKeys(options->maxKeys);
    inner.setDelimiter(options->delimiter);
    inner.setKeyMarker(options->keyMarker);
    inner.setVersionIdMarker(options->versionIdMarker);
    inner.setEncodingType(options->encodingType);
    inner.execute(prepared.ctx);
    auto response = inner.getResponse();
    if (!prepared.ctx->isOk() || !response) {
        result.reset();
        return;
    }
    auto page = std::make_shared<WdoListObjectVersionsResult>();
    page->truncated = response->isTruncated();
    page->nextKeyMarker = WdcObjectCallFrame::orEmpty(response->getNextKeyMarker());
    page->nextVersionIdMarker = WdcObjectCallFrame::orEmpty(response->getNextVersionIdMarker());
    page->size = static_cast<int32_t>(response->getSize());
    if (response->getCommonPrefix()) page->commonPrefixes = response->getCommonPrefix();
    if (response->getObjectList()) page->objectList = response->getObjectList();
    result = std::move(page);
}
