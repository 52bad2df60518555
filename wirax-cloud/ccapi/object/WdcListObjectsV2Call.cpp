#include "wirax-cloud/ccapi/object/WdcListObjectsV2Call.h"

#include "wirax-cloud/ccapi/object/WdcObjectCallFrame.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/call/WdcListObjectsV2InnerCall.h"
#include "wirax-cloud/core/object/response/WdcListObjectsV2InnerResponse.h"
#include "wirax-store/core/WdoListObjectsV2Result.h"

void WdcListObjectsV2Call::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    auto prepared = WdcObjectCallFrame::prepare(ctx, options, false);
    if (!prepared) {
        result.reset();
        return;
    }
    WdcListObjectsV2InnerCall inner(prepared.options);
    inner.setBucket(options->bucket);
    inner.setPrefix(options->key);
    inner.setMaxKeys(options->maxKeys);
    inner.setDelimiter(options->delimiter);
    inner.setStartAfter(options->startAfter);
    inner.setContinuationToken(options->continuationToken);
    inner.setEncodingType(options->encodingType);
    inner.execute(prepared.ctx);
    auto response = inner.getResponse();
    if (!prepared.ctx->isOk() || !response) {
        result.reset();
        return;
    }
    auto page = std::make_shared<WdoListObjectsV2Result>();
    if (response->getObjectList()) page->objectList = response->getObjectList();
    if (response->getCommonPrefix()) page->commonPrefixes = response->getCommonPrefix();
    page->bucket = WdcObjectCallFrame::orEmpty(response->getBucket());
    page->prefix = WdcObjectCallFrame::orEmpty(response->getPrefix());
    page->delimiter = WdcObjectCallFrame::orEmpty(response->getDelimiter());
    page->truncated = response->isTruncated();
    page->maxKeys = static_cast<int32_t>(response->getMaxKeys());
    page->keyCount = static_cast<int32_t>(response->getKeyCount());
    page->continuationToken = WdcObjectCallFrame::orEmpty(response->getContinuationToken());
    page->nextContinuationToken = WdcObjectCallFrame::orEmpty(response->getNextContinuationToken());
    result = std::move(page);
}
