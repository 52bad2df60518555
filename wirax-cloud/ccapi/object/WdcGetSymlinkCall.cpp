#include "wirax-cloud/ccapi/object/WdcGetSymlinkCall.h"

#include "wirax-cloud/ccapi/object/WdcObjectCallFrame.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/call/WdcKvyGetSymlinkCall.h"
#include "wirax-cloud/core/object/response/WdcKvyGetSymlinkResponse.h"
#include "wirax-store/core/WdoGetSymlinkResult.h"

void WdcGetSymlinkCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    auto prepared = WdcObjectCallFrame::prepare(ctx, options, false);
    if (!prepared) {
        result.reset();
        return;
    }
    if (WdcObjectCallFrame::refuseUnlessKvy(prepared, "GetSymlink")) {
        return;
    }
    WdcKvyGetSymlinkCall inner(prepared.options);
    inner.setBucket(options->bucket);
    inner.setObject(options->key);
    inner.setVersionId(options->versionId);
    inner.execute(prepared.ctx);
    auto response = inner.getResponse();
    if (!prepared.ctx->isOk() || !response) {
        result.reset();
        return;
    }
    auto link = std::make_shared<WdoGetSymlinkResult>();
    link->etag = response->getEtag();
    link->versionId = response->getVersionId();
    link->target = response->getTarget();
    link->lastModified = response->getModifyTime();
    result = std::move(link);
}
