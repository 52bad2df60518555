#include "wfs-client-nextarch/ccapi/meta/WfsSetLockCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/meta/WfsMetaCallFrame.h"
#include "wfs-client-nextarch/core/meta/call/WfsSetLockInnerCall.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-store/core/WdoLockInfo.h"

void WfsSetLockCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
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
    const auto setup = [&](WfsSetLockInnerCall& inner, const auto& p) {
        inner.setPath(p);
        inner.setOffset(lock.offset);
        inner.setLength(lock.length);
        inner.setType(lock.type);
        inner.setPid(lock.pid);
        inner.setOwner(lock.owner);
    };
    frame.run(result, RESOLVE_SYMLINK_FULL, [&](const std::shared_ptr<std::string>& p) {
        return nullptr != frame.statusAttempt<WfsSetLockInnerCall>("SetLock", detail, p, setup);
    });
}
