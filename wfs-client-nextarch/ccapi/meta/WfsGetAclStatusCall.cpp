#include "wfs-client-nextarch/ccapi/meta/WfsGetAclStatusCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/meta/WfsMetaCallFrame.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetAclStatusInnerCall.h"
#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-store/core/WdoAclStatus.h"
#include "wirax-store/core/WdoFilePermission.h"

void WfsGetAclStatusCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    WfsMetaCallFrame frame(ctx, options);
    const auto optionPath = options ? options->path : nullptr;
    if (!frame.ok() || !frame.resolve(optionPath)) {
        return;
    }
    auto& handle = frame.handle();
    frame.run(result, RESOLVE_SYMLINK_FULL, [&](const std::shared_ptr<std::string>& p) {
        std::shared_ptr<WdoAclStatus> status;
        VLOG(3) << "GetAclStatus " << WfsMetaCallFrame::shown(optionPath);
        CommonTimer timer;
        auto inner = std::make_shared<WfsGetAclStatusInnerCall>(frame.httpOptions());
        inner->setPath(p);
        inner->execute(handle);
        if (!handle->isOk()) {
            VLOG(2) << "Failed to GetAclStatus " << WfsMetaCallFrame::shown(p) << " from bucket "
                    << WfsMetaCallFrame::shown(frame.bucket()) << frame.errorTail();
            return status;
        }
        status = inner->getResult();
        if (VLOG_IS_ON(3)) {
            const auto entries = status && status->getEntries() ? status->getEntries()->size() : 0;
            const auto permission = status && status->getPermission() ? status->getPermission()->toShort() : 0;
            VLOG(3) << "Successfully GetAclStatus " << WfsMetaCallFrame::shown(optionPath) << " aclEntries count "
                    << entries << " owner " << WfsMetaCallFrame::shown(status ? status->getOwner() : nullptr)
                    << " group " << WfsMetaCallFrame::shown(status ? status->getGroup() : nullptr) << " permission "
                    << permission << " dur " << timer.elapsed2();
        }
        return status;
    });
}
