/*
 * Creates a named snapshot of a directory through WfsMetaCallFrame. The frame is checked and
 * resolves the path, then run calls the lambda with the path to send and takes its boolean as the
 * outcome.
 */
#include "wfs-client-nextarch/ccapi/meta/WfsCreateSnapshotCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/meta/WfsMetaCallFrame.h"
#include "wfs-client-nextarch/core/meta/call/WfsCreateSnapshotInnerCall.h"

void WfsCreateSnapshotCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    WfsMetaCallFrame frame(ctx, options);
    const auto optionPath = options ? options->path : nullptr;
    if (!frame.ok() || !frame.resolve(optionPath)) {
        return;
    }
    const auto name = options->snapshotName;
    const std::string detail = WfsMetaCallFrame::shown(optionPath) + " snapshotName " + WfsMetaCallFrame::shown(name);
    frame.run(result, RESOLVE_SYMLINK_FULL, [&](const std::shared_ptr<std::string>& p) {
        // A null pointer means the attempt failed. The inner p hides the outer one, so the request
        // takes the path statusAttempt hands on, while the name stays the same in each call of the
        // lambda.
        return nullptr != frame.statusAttempt<WfsCreateSnapshotInnerCall>(
                              "CreateSnapshot", detail, p, [&](WfsCreateSnapshotInnerCall& inner, const auto& p) {
                                  inner.setPath(p);
                                  inner.setSnapshotName(name);
                              });
    });
}
