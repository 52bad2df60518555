#include "wirax-cloud/ccapi/object/WdcDeleteObjectCall.h"

#include "wirax-cloud/ccapi/object/WdcObjectCallFrame.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/call/WdcDeleteObjectInnerCall.h"
#include "wirax-cloud/core/object/response/WdcDeleteObjectInnerResponse.h"
#include "wirax-store/core/WdoDeleteObjectResult.h"

void WdcDeleteObjectCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    auto prepared = WdcObjectCallFrame::prepare(ctx, options, false);
    if (!prepared) {
        result.reset();
        return;
    }
    WdcDeleteObjectInnerCall inner(prepared.options);
    inner.setBucket(options->bucket);
    inner.setObject(options->key);
    inner.setVersionId(options->versionId);
    inner.execute(prepared.ctx);
    auto response = inner.getResponse();
    if (!prepared.ctx->isOk() || !response) {
        result.reset();
        return;
    }
    auto deleted = std::make_shared<WdoDeleteObjectResult>();
    deleted->deleteMarker = response->getDeleteMarker();
    deleted->versionId = response->getVersionId();
    result = std::move(deleted);
}
