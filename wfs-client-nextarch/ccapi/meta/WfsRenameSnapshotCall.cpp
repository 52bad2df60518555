/*
 * Renames a snapshot of the directory named in the options. Success is judged by the attempt
 * alone: the body turns a non-null inner call into true and reads no answer from it.
 */
#include "wfs-client-nextarch/ccapi/meta/WfsRenameSnapshotCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/meta/WfsMetaCallFrame.h"
#include "wfs-client-nextarch/core/meta/call/WfsRenameSnapshotInnerCall.h"

void WfsRenameSnapshotCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    WfsMetaCallFrame frame(ctx, options);
    // The path is read before ok is asked, hence the null test; past the guard, options is used
    // without one.
    const auto optionPath = options ? options->path : nullptr;
    if (!frame.ok() || !frame.resolve(optionPath)) {
        return;
    }
    const auto from = options->srcSnapshotName;
    const auto to = options->dstSnapshotName;
    // The log detail keeps the path as the options gave it, while the request carries the path
    // handed to the body.
    const std::string detail = WfsMetaCallFrame::shown(optionPath) + " oldSnapshotName " +
                               WfsMetaCallFrame::shown(from) + " newSnapshotName " + WfsMetaCallFrame::shown(to);
    frame.run(result, RESOLVE_SYMLINK_FULL, [&](const std::shared_ptr<std::string>& p) {
        return nullptr != frame.statusAttempt<WfsRenameSnapshotInnerCall>(
                              "RenameSnapshot", detail, p, [&](WfsRenameSnapshotInnerCall& inner, const auto& path) {
                                  inner.setPath(path);
                                  inner.setSrcSnapshotName(from);
                                  inner.setDstSnapshotName(to);
                              });
    });
}
