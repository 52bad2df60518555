#include "wirax-cloud/core/meta/call/WdcDeleteDirInnerCall.h"

#include <vector>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-cloud/ccapi/common/WdcObjectStatus.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/meta/WdcDirTasks.h"
#include "wirax-cloud/core/object/call/WdcDeleteFilesInnerCall.h"
#include "wirax-store/core/WdoObjectSummary.h"
#include "wirax-store/core/WdoStatus.h"

WdcDeleteDirInnerCall::WdcDeleteDirInnerCall(std::shared_ptr<WdcObjectHttpOptions> options)
    : WdcObjectHttpBaseCall(std::move(options)),
      request(std::make_shared<WdcDeleteDirInnerRequest>()),
      response(std::make_shared<WdcDeleteDirInnerResponse>()) {}

void WdcDeleteDirInnerCall::deleteFiles(std::shared_ptr<WdcStoreHandleCtx>& ctx, std::shared_ptr<SummaryList>& batch,
                                        bool quiet) {
    WdcDeleteFilesInnerCall call(options);
    call.setObjects(batch);
    call.setBucket(request->getBucket());
    call.setDeleteVersions(request->isDeleteWithVersions());
    call.setQuiet(quiet);
    call.execute(ctx);
    response->addListed(static_cast<int64_t>(batch->size()));
    batch = std::make_shared<SummaryList>();
}

void WdcDeleteDirInnerCall::execute(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    if (!getHttpClientService()) {
        ctx->setError(WdoCode::InvalidParameter,
                      "Failed to get WdcObjectClientService, please check your configuration.");
        return;
    }
    const auto& bucket = request->getBucket();
    const auto& path = request->getPath();
    const bool versions = request->isDeleteWithVersions();
    VLOG(1) << "Delete directory " << wcomOrNull(path) << " from bucket " << wcomOrNull(bucket);
    if (!path || (!path->empty() && path->back() != '/')) {
        ctx->setStatus(
            std::make_shared<WdcObjectStatus>(-1, std::make_shared<std::string>("directory path should endswith /")));
        return;
    }
    WdcDirPageWalk walk(options, bucket, path, versions, request->getListType(),
                        versions ? kVersionsPageSize : kPageSize);
    auto batch = std::make_shared<SummaryList>();
    while (!walk.done()) {
        if (!walk.next(ctx)) return;
        const auto& entries = *walk.page().getObjectList();
        if (entries.empty() && versions) {
            VLOG(1) << "List objects in prefix " << *path << " to delete is empty.";
        }
        batch->insert(batch->end(), entries.begin(), entries.end());
        if (walk.pages() >= kDeferredPages && !walk.done() && !batch->empty()) {
            deleteFiles(ctx, batch, request->isQuiet());
            if (!ctx->isOk()) {
                VLOG(2) << "Failed to delete directory " << *path << " in " << wcomOrNull(bucket);
                return;
            }
        }
    }
    if (batch->empty()) return;
    deleteFiles(ctx, batch, request->isQuiet());
    if (!ctx->isOk()) {
        VLOG(1) << "Failed to delete directory " << *path << " in " << wcomOrNull(bucket);
    }
}
