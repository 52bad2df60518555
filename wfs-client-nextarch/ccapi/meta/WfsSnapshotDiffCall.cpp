/*
 * Fetches the difference report between two snapshots of a directory. The body hands on the report
 * held by the inner call without changing it, and the log detail names the path and both
 * snapshots.
 */
#include "wfs-client-nextarch/ccapi/meta/WfsSnapshotDiffCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/meta/WfsMetaCallFrame.h"
#include "wfs-client-nextarch/core/meta/call/WfsSnapshotDiffInnerCall.h"

void WfsSnapshotDiffCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    WfsMetaCallFrame frame(ctx, options);
    // ok is asked before resolve, and only past both is options read without a null test.
    const auto optionPath = options ? options->path : nullptr;
    if (!frame.ok() || !frame.resolve(optionPath)) {
        return;
    }
    const auto from = options->fromSnapshot;
    const auto to = options->toSnapshot;
    const std::string detail = WfsMetaCallFrame::shown(optionPath) + " fromSnapshotName " +
                               WfsMetaCallFrame::shown(from) + " toSnapshotName " + WfsMetaCallFrame::shown(to);
    frame.run(result, RESOLVE_SYMLINK_FULL, [&](const std::shared_ptr<std::string>& p) {
        auto inner = frame.statusAttempt<WfsSnapshotDiffInnerCall>(
            "SnapshotDiff", detail, p, [&](WfsSnapshotDiffInnerCall& call, const auto& path) {
                call.setPath(path);
                call.setFromSnapshot(from);
                call.setToSnapshot(to);
            });
        // A failed attempt gives a null report, so the handle's status is what explains a missing
        // one.
        return inner ? inner->getDiffReport() : nullptr;
    });
}
