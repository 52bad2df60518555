#include "wirax-cloud/ccapi/object/WdcGetBucketInfoCall.h"

#include <algorithm>

#include "wirax-cloud/ccapi/object/WdcObjectCallFrame.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/call/WdcKvyGetBucketInfoCall.h"
#include "wirax-cloud/core/object/response/WdcKvyGetBucketInfoResponse.h"
#include "wirax-store/core/WdoBucketInfo.h"

void WdcGetBucketInfoCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    auto prepared = WdcObjectCallFrame::prepare(ctx, options, false);
    if (!prepared) {
        result.reset();
        return;
    }
    if (WdcObjectCallFrame::refuseUnlessKvy(prepared, "GetBucketInfo")) {
        return;
    }
    WdcKvyGetBucketInfoCall inner(prepared.options);
    inner.setBucket(options->bucket);
    inner.execute(prepared.ctx);
    auto response = inner.getResponse();
    if (!prepared.ctx->isOk() || !response) {
        result.reset();
        return;
    }
    auto info = std::make_shared<WdoBucketInfo>();
    info->createTime = std::max<int64_t>(response->getCreateTime(), 0);
    info->versioning = response->getVersioning();
    info->marshvault = response->getMarshvault();
    info->extranetEndpoint = response->getExEndpoint();
    info->intranetEndpoint = response->getInEndpoint();
    info->location = response->getLocation();
    info->storageClass = response->getStorageClass();
    info->sseAlgorithm = response->getSSEAlgorithm();
    result = std::move(info);
}
