#include "wfs-client-nextarch/ccapi/meta/WfsSetRootPolicyCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/meta/WfsMetaCallFrame.h"
#include "wfs-client-nextarch/core/meta/call/WfsSetRootPolicyInnerCall.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"

// The root URL names no path inside a bucket: it is neither resolved nor retried.
void WfsSetRootPolicyCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    WfsMetaCallFrame frame(ctx, options);
    if (!frame.ok()) {
        return;
    }
    const auto rootPath = options->path;
    VLOG(3) << "SetRootPolicy " << WfsMetaCallFrame::shown(rootPath);
    const auto started = WfsMetaCallFrame::now();
    auto inner = std::make_shared<WfsSetRootPolicyInnerCall>(frame.httpOptions());
    inner->setRootPath(rootPath);
    inner->execute(frame.handle());
    result = frame.handle()->isOk();
    if (!result) {
        VLOG(2) << "Failed to SetRootPolicy " << WfsMetaCallFrame::shown(rootPath) << frame.errorTail();
        return;
    }
    VLOG(3) << "Successfully SetRootPolicy " << WfsMetaCallFrame::shown(rootPath) << " dur "
            << WfsMetaCallFrame::elapsedSince(started);
}
