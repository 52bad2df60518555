#include "wirax-cloud/core/meta/call/WdcDeleteDirInnerCall.h"

#include <string>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-base/core/WcomPageMarkerGuard.h"
#include "wirax-cloud/ccapi/common/WdcObjectStatus.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/meta/call/WdcListDirInnerCall.h"
#include "wirax-cloud/core/object/call/WdcDeleteFilesInnerCall.h"
#include "wirax-store/core/WdoStatus.h"

WdcDeleteDirInnerCall::WdcDeleteDirInnerCall(std::shared_ptr<WdcObjectHttpOptions> options)
    : WdcObjectHttpBaseCall(std::move(options)) {}

void WdcDeleteDirInnerCall::spawnInto(std::shared_ptr<WdcStoreHandleCtx>& ctx, tbb::task_group& group,
                                      const std::shared_ptr<WdcDeleteFailures>& failures) {
    if (!getHttpClientService()) {
        ctx->setError(WdoCode::InvalidParameter,
                      "Failed to get WdcObjectClientService, please check your configuration.");
        return;
    }
    VLOG(1) << "Delete directory " << wcomOrNull(path) << " from bucket " << wcomOrNull(bucket);
    if (!path || (!path->empty() && path->back() != '/')) {
        ctx->setStatus(
            std::make_shared<WdcObjectStatus>(-1, std::make_shared<std::string>("directory path should endswith /")));
        return;
    }
    auto deleteBatch = [&](std::shared_ptr<WdcSummaryList> batch) {
        WdcDeleteFilesInnerCall files(options);
        files.setBucket(bucket);
        files.setObjects(std::move(batch));
        files.setDeleteVersions(deleteWithVersions);
        files.setQuiet(quiet);
        files.spawnInto(group, failures);
    };
    auto pending = std::make_shared<WdcSummaryList>();
    auto marker = std::make_shared<std::string>();
    auto versionIdMarker = std::make_shared<std::string>();
    // Keys come in ascending order, so a sound next marker moves past the last one; versions
    // move on by the pair of key and version, which only has to be new.
    WcomPageMarkerGuard guard(deleteWithVersions ? WcomPageMarkerGuard::Kind::kOpaque
                                                 : WcomPageMarkerGuard::Kind::kOrderedKey);
    while (true) {
        WdcListDirIteratorInnerCall page(options);
        page.setBucket(bucket);
        page.setPath(path);
        page.setVersions(deleteWithVersions);
        page.setListType(1);
        page.setMaxKeys(kPageKeys);
        page.setMarker(marker);
        page.setVersionIdMarker(versionIdMarker);
        page.execute(ctx);
        if (!ctx->isOk()) {
            VLOG(1) << "Failed to list directory " << wcomOrNull(path) << " in " << wcomOrNull(bucket)
                    << " to delete it";
            return;
        }
        const auto& answer = page.getResponse();
        const auto& objects = answer->getObjectList();
        if (deleteWithVersions) {
            pending->insert(pending->end(), objects->begin(), objects->end());
        } else if (!objects->empty()) {
            deleteBatch(objects);
        }
        if (!answer->isTruncated()) break;
        const std::string next = deleteWithVersions ? wcomOrNull(answer->getNextMarker()) + '\n' +
                                                          wcomOrNull(answer->getNextVersionIdMarker())
                                                    : wcomOrNull(answer->getNextMarker());
        if (!guard.advance(next)) {
            ctx->setStatus(std::make_shared<WdcObjectStatus>(
                WdoCode::IOError,
                std::make_shared<std::string>("Listing of directory " + wcomOrNull(path) + " in bucket " +
                                              wcomOrNull(bucket) + " answered a truncated page " + guard.refusal())));
            return;
        }
        marker = answer->getNextMarker();
        versionIdMarker = answer->getNextVersionIdMarker();
    }
    if (!pending->empty()) deleteBatch(pending);
}

void WdcDeleteDirInnerCall::execute(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    auto failures = std::make_shared<WdcDeleteFailures>();
    tbb::task_group group;
    spawnInto(ctx, group, failures);
    group.wait();
    if (!ctx->isOk() || failures->empty()) return;
    VLOG(1) << "Failed to delete directory " << wcomOrNull(path) << " in " << wcomOrNull(bucket);
    ctx->setStatus(failures->folded());
}
