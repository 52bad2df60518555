#include "wfs-client-nextarch/ccapi/meta/WfsUnsetRootPolicyCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/meta/WfsMetaCallFrame.h"
#include "wfs-client-nextarch/core/meta/call/WfsUnsetRootPolicyInnerCall.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"

// The root URL names no path inside a bucket: it is neither resolved nor retried.
void WfsUnsetRootPolicyCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    WfsMetaCallFrame frame(ctx, options);
    if (!frame.ok()) {
        return;
    }
    const auto rootPath = options->path;
    VLOG(3) << "UnsetRootPolicy " << WfsMetaCallFrame::shown(rootPath);
    const auto started = WfsMetaCallFrame::now();
    auto inner = std::make_shared<WfsUnsetRootPolicyInnerCall>(frame.httpOptions());
    inner->setRootPath(rootPath);
    inner->execute(frame.handle());
    result = frame.handle()->isOk();
    if (!result) {
        VLOG(2) << "Failed to UnsetRootPolicy " << WfsMetaCallFrame::shown(rootPath) << frame.errorTail();
        return;
    }
    VLOG(3) << "Successfully UnsetRootPolicy " << WfsMetaCallFrame::shown(rootPath) << " dur "
            << WfsMetaCallFrame::elapsedSince(started);
}
