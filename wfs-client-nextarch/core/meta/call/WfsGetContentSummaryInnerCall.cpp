/*
 * Produces a content summary either by asking the service or by walking the tree from the client.
 * Both ways write into the same response, from which getSummary builds its record. The walk
 * collects its totals and errors in shared objects, and the response is touched only after the
 * walk has ended without a failure that counts.
 */
#include "wfs-client-nextarch/core/meta/call/WfsGetContentSummaryInnerCall.h"

#include <exception>

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/core/meta/call/WfsContentSummaryTask.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetFileInfoCall.h"
#include "wfs-common-nextarch/ccapi/WfsFileStatus.h"
#include "wfs-common-nextarch/ccapi/WfsSummary.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-cloud/core/WdcTaskGroup.h"

void WfsGetContentSummaryInnerCall::execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    if (!serverMode) {
        getContentSummaryWithTbb(ctx);
        return;
    }
    getContentSummary(ctx);
    // An empty directory gives just these numbers, so it is walked too.
    if (response->getDirectoryCount() == 1 && response->getFileCount() == 0 && response->getLength() == 0) {
        getContentSummaryWithTbb(ctx, true);
        // The message depends on the length alone: a tree of empty files gets new counts without
        // it.
        if (response->getLength() != 0) LOG(INFO) << "Replaced content summary from client-side content summary.";
    }
}

void WfsGetContentSummaryInnerCall::getContentSummary(std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    auto lines = linesOf("getContentSummary path ");
    lines.logNoClient = false;
    runPath(ctx, lines);
}

void WfsGetContentSummaryInnerCall::getContentSummaryWithTbb(std::shared_ptr<WfsStoreHandleCtx>& ctx, bool countsOnly) {
    WfsGetFileInfoCall info(callOptions);
    info.setPath(request->getPath());
    info.execute(ctx);
    // The lookup failed, so the response keeps its earlier figures.
    if (!ctx || !ctx->isOk()) return;
    const auto status = info.getResponse()->getFileStatus();
    auto summary = std::make_shared<WfsSummary>();
    auto errors = std::make_shared<WfsSummaryErrorMap>();
    if (status->isDir()) {
        // Counts the starting directory itself, before the walk begins.
        summary->directoryCount.fetch_add(1);
        auto root = request->getPath();
        try {
            WdcTaskGroup group;
            group.run([&]() {
                WfsContentSummaryTask(summary, root, std::make_shared<std::string>(), callOptions, errors).execute();
            });
            // The totals and the error map are complete only after this wait, which also keeps
            // root alive for the task that refers to it.
            group.wait();
        } catch (const std::exception& e) {
            // An exception becomes a status in the context, and the response is left alone.
            ctx->setWfsStatus(std::make_shared<WfsStatus>(WfsCode::IOError,
                                                          std::string("content summary walk failed: ") + e.what(), ""));
            return;
        }
    } else {
        summary->fileCount.fetch_add(1);
        summary->length.fetch_add(status->getLen());
    }
    while (auto entry = errors->popFirst()) {
        const auto& failure = entry->second;
        // Entries can vanish while the tree is being walked, so a missing one is skipped. With a
        // missing entry first and an I/O error second, the context ends with the I/O error and no
        // figures are stored.
        if (failure && failure->getCode() == WfsCode::FileNotFound) {
            if (VLOG_IS_ON(1)) {
                LOG(INFO) << "Failed to count/du on " << *entry->first << " ERROR_CODE "
                          << static_cast<int>(failure->getCode());
            }
            continue;
        }
        ctx->setWfsStatus(failure);
        return;
    }
    response->setDirectoryCount(summary->directoryCount.load());
    response->setFileCount(summary->fileCount.load());
    response->setLength(summary->length.load());
    // Stops here so the service's quotas, space consumed and snapshot figures are not overwritten
    // by the walk's.
    if (countsOnly) return;
    response->setSnapshotFileCount(summary->snapshotFileCount.load());
    response->setSnapshotDirectoryCount(summary->snapshotDirectoryCount.load());
    response->setSnapshotLength(summary->snapshotLength.load());
    response->setSnapshotSpaceConsumed(summary->snapshotSpaceConsumed.load());
    response->setSpaceQuota(summary->spaceQuota);
    response->setQuota(summary->quota);
    response->setSpaceConsumed(summary->spaceConsumed);
}

// Reads only the response, so it works alike for the service's figures and the client's.
std::shared_ptr<WfsSummary> WfsGetContentSummaryInnerCall::getSummary() const {
    auto summary = std::make_shared<WfsSummary>();
    summary->quota = response->getQuota();
    summary->spaceConsumed = response->getSpaceConsumed();
    summary->spaceQuota = response->getSpaceQuota();
    summary->length = response->getLength();
    summary->fileCount = response->getFileCount();
    summary->directoryCount = response->getDirectoryCount();
    summary->snapshotLength = response->getSnapshotLength();
    summary->snapshotFileCount = response->getSnapshotFileCount();
    summary->snapshotDirectoryCount = response->getSnapshotDirectoryCount();
    summary->snapshotSpaceConsumed = response->getSnapshotSpaceConsumed();
    return summary;
}
