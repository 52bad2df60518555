/*
 * Sends a lock query built from the options and returns the lock that the service reports.
 * wfsOpenLockCall prepares the frame and the lock fields, and without a lock from it nothing is
 * sent. The body run on the resolved path copies those fields into the inner call.
 */
#include "wfs-client-nextarch/ccapi/meta/WfsGetLockCall.h"

#include "wfs-client-nextarch/ccapi/meta/WfsLockRequest.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetLockInnerCall.h"

void WfsGetLockCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    WfsMetaCallFrame frame(ctx, options);
    const auto lock = wfsOpenLockCall(frame, *this);
    if (!lock) {
        return;
    }
    const auto optionPath = options->path;
    frame.run(result, RESOLVE_SYMLINK_FULL, [&](const std::shared_ptr<std::string>& p) {
        std::shared_ptr<WdoLockInfo> found;
        auto inner = frame.make<WfsGetLockInnerCall>();
        inner->setPath(p);
        wfsSetLockFields(*inner, *lock);
        if (!frame.send("GetLock " + WfsMetaCallFrame::shown(optionPath) + wfsLockText(*lock), *inner,
                        frame.failedOn("GetLock", p))) {
            return found;
        }
        // Made only after a successful send, so a failed query returns null and not a lock with
        // default fields.
        found = std::make_shared<WdoLockInfo>();
        found->offset = inner->getOffset();
        found->length = inner->getLength();
        found->type = inner->getType();
        found->pid = inner->getPid();
        found->owner = inner->getOwner();
        // The answer's line names no path.
        frame.succeed("Successfully GetLock " + wfsLockText(*found));
        return found;
    });
}
