#include "wirax-cloud/ccapi/object/WdcGetObjectTaggingCall.h"

#include "wirax-cloud/ccapi/object/WdcObjectCallFrame.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/call/WdcKvyGetObjectTaggingCall.h"
#include "wirax-cloud/core/object/response/WdcKvyGetObjectTaggingResponse.h"
#include "wirax-store/core/WdoGetObjectTaggingResult.h"

void WdcGetObjectTaggingCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    auto prepared = WdcObjectCallFrame::prepare(ctx, options, false);
    if (!prepared) {
        result.reset();
        return;
    }
    if (WdcObjectCallFrame::refuseUnlessKvy(prepared, "GetObjectTagging")) {
        return;
    }
    WdcKvyGetObjectTaggingCall inner(prepared.options);
    inner.setBucket(options->bucket);
    inner.setObject(options->key);
    inner.execute(prepared.ctx);
    auto response = inner.getResponse();
    if (!prepared.ctx->isOk() || !response) {
        result.reset();
        return;
    }
    auto tagging = std::make_shared<WdoGetObjectTaggingResult>();
    tagging->tagPair = response->getTagPair();
    if (!tagging->tagPair) {
        tagging->tagPair = std::make_shared<WdoStringPairMap>();
    }
    result = std::move(tagging);
}
