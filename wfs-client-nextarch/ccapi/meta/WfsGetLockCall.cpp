#include "wfs-client-nextarch/ccapi/meta/WfsGetLockCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/meta/WfsMetaCallFrame.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetLockInnerCall.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-store/core/WdoLockInfo.h"

void WfsGetLockCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    WfsMetaCallFrame frame(ctx, options);
    if (!frame.ok()) {
        return;
    }
    if (!options->lockInfo) {
        frame.handle()->setStatus(WfsStatus::InvalidArgument("lockInfo is null"));
        LOG(WARNING) << "lockInfo is null";
        return;
    }
    const auto optionPath = options->path;
    if (!frame.resolve(optionPath)) {
        return;
    }
    const WdoLockInfo lock = *options->lockInfo;
    const std::string detail = WfsMetaCallFrame::shown(optionPath) + " offset " + std::to_string(lock.offset) +
                               " length " + std::to_string(lock.length) + " type " + std::to_string(lock.type) +
                               " pid " + std::to_string(lock.pid) + " owner " + std::to_string(lock.owner);
    const auto setup = [&](WfsGetLockInnerCall& inner, const auto& p) {
        inner.setPath(p);
        inner.setOffset(lock.offset);
        inner.setLength(lock.length);
        inner.setType(lock.type);
        inner.setPid(lock.pid);
        inner.setOwner(lock.owner);
    };
    frame.run(result, RESOLVE_SYMLINK_FULL, [&](const std::shared_ptr<std::string>& p) {
        std::shared_ptr<WdoLockInfo> found;
        VLOG(3) << "GetLock " << detail;
        const auto started = WfsMetaCallFrame::now();
        auto inner = std::make_shared<WfsGetLockInnerCall>(frame.httpOptions());
        setup(*inner, p);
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
        VLOG(3) << "Successfully GetLock  offset " << found->offset << " length " << found->length << " type "
                << found->type << " pid " << found->pid << " owner " << found->owner << " dur "
                << WfsMetaCallFrame::elapsedSince(started);
        return found;
    });
}
