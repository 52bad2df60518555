#include "wirax-cloud/ccapi/object/WdcPutSymlinkCall.h"

#include "wirax-cloud/ccapi/object/WdcObjectCallFrame.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/call/WdcKvyPutSymlinkCall.h"
#include "wirax-cloud/core/object/response/WdcKvyPutSymlinkResponse.h"
#include "wirax-store/core/WdoPutSymlinkResult.h"

void WdcPutSymlinkCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    auto prepared = WdcObjectCallFrame::prepare(ctx, options, false);
    if (!prepared) {
        result.reset();
        return;
    }
    if (WdcObjectCallFrame::refuseUnlessKvy(prepared, "PutSymlink")) {
        return;
    }
    WdcKvyPutSymlinkCall inner(prepared.options);
    inner.setBucket(options->bucket);
    inner.setObject(options->key);
    inner.setTarget(options->target);
    inner.setStorageClass(options->storageClass);
    inner.setMetaInfo(options->metaInfo);
    inner.setForbidOverwrite(options->forbidOverwrite);
    inner.execute(prepared.ctx);
    auto response = inner.getResponse();
    if (!prepared.ctx->isOk() || !response) {
        result.reset();
        return;
    }
    auto link = std::make_shared<WdoPutSymlinkResult>();
    link->etag = response->getEtag();
    link->versionId = response->getVersionId();
    result = std::move(link);
}
