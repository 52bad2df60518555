#include "wfs-client-nextarch/ccapi/meta/WfsIsFileClosedCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/meta/WfsMetaCallFrame.h"
#include "wfs-client-nextarch/core/meta/call/WfsIsFileClosedInnerCall.h"

void WfsIsFileClosedCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    WfsMetaCallFrame frame(ctx, options);
    const auto optionPath = options ? options->path : nullptr;
    if (!frame.ok() || !frame.resolve(optionPath)) {
        return;
    }
    const auto bucket = WfsMetaCallFrame::shown(frame.bucket());
    frame.run(result, RESOLVE_SYMLINK_FULL, [&](const std::shared_ptr<std::string>& resolved) {
        auto p = std::make_shared<std::string>(*resolved);
        VLOG(3) << "IsFileClosed " << WfsMetaCallFrame::shown(optionPath);
        const auto started = WfsMetaCallFrame::now();
        auto inner = std::make_shared<WfsIsFileClosedInnerCall>(frame.httpOptions());
        inner->setPath(p);
        inner->execute(frame.handle());
        if (!frame.handle()->isOk()) {
            VLOG(2) << "Failed to IsFileClosed " << *p << " from bucket " << bucket << frame.errorTail();
            return false;
        }
        const bool closed = inner->getResult();
        VLOG(3) << "Successfully IsFileClosed " << *p << " from bucket " << bucket << " result " << closed << " dur "
                << WfsMetaCallFrame::elapsedSince(started);
        return closed;
    });
}
