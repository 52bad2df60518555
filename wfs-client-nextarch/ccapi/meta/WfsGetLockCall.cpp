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
        VLOG(3) << "GetLock " << WfsMetaCallFrame::shown(optionPath) << wfsLockText(*lock);
        const auto started = WfsMetaCallFrame::now();
        auto inner = std::make_shared<WfsGetLockInnerCall>(frame.httpOptions());
        inner->setPath(p);
        wfsSetLockFields(*inner, *lock);
        inner->execute(frame.handle());
        if (!frame.handle()->isOk()) {
            VLOG(2) << "Failed to GetLock " << WfsMetaCallFrame::shown(p) << " from bucket "
                    << WfsMetaCallFrame::shown(frame.bucket()) << frame.errorTail();
            return found;
        }
        found = std::make_shared<WdoLockInfo>();
        found->offset = inner->getOffset();
        found->length = inner->getLength();
        found->type = inner->getType();
        found->pid = inner->getPid();
        found->owner = inner->getOwner();
        // The answer's line names no path.
        VLOG(3) << "Successfully GetLock " << wfsLockText(*found) << " dur " << WfsMetaCallFrame::elapsedSince(started);
        return found;
    });
}
