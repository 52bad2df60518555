/*
 * Sends one lock request for a file. The opening checks are left to wfsOpenLockCall, and a missing
 * lock from it ends the call before anything is sent.
 */
#include "wfs-client-nextarch/ccapi/meta/WfsSetLockCall.h"

#include "wfs-client-nextarch/ccapi/meta/WfsLockRequest.h"
#include "wfs-client-nextarch/core/meta/call/WfsSetLockInnerCall.h"

void WfsSetLockCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    WfsMetaCallFrame frame(ctx, options);
    const auto lock = wfsOpenLockCall(frame, *this);
    if (!lock) {
        return;
    }
    // Reading options->path here relies on wfsOpenLockCall having given no lock for null options.
    const std::string detail = WfsMetaCallFrame::shown(options->path) + wfsLockText(*lock);
    frame.run(result, RESOLVE_SYMLINK_FULL, [&](const std::shared_ptr<std::string>& p) {
        return nullptr != frame.statusAttempt<WfsSetLockInnerCall>("SetLock", detail, p,
                                                                   [&](WfsSetLockInnerCall& inner, const auto& path) {
                                                                       inner.setPath(path);
                                                                       // The path varies with the body's argument, but the
                                                                       // lock fields are the same for each run of the body.
                                                                       wfsSetLockFields(inner, *lock);
                                                                   });
    });
}
