/*
 * Asks the service to turn snapshots off for one directory: the path is resolved first, then the
 * request runs with links followed in full, and the result tells whether it succeeded.
 */
#include "wfs-client-nextarch/ccapi/meta/WfsDisallowSnapshotCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/meta/WfsMetaCallFrame.h"
#include "wfs-client-nextarch/core/meta/call/WfsDisAllowSnapshotInnerCall.h"

void WfsDisallowSnapshotCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    WfsMetaCallFrame frame(ctx, options);
    const auto optionPath = options ? options->path : nullptr;
    if (!frame.ok() || !frame.resolve(optionPath)) {
        return;
    }
    const std::string detail = WfsMetaCallFrame::shown(optionPath);
    frame.run(result, RESOLVE_SYMLINK_FULL, [&](const std::shared_ptr<std::string>& p) {
        // A null pointer from statusAttempt means the attempt failed, so the comparison turns it
        // into the true or false result.
        return nullptr != frame.statusAttempt<WfsDisAllowSnapshotInnerCall>(
                              "DisallowSnapshot", detail, p,
                              [&](WfsDisAllowSnapshotInnerCall& inner, const auto& p) { inner.setPath(p); });
    });
}
