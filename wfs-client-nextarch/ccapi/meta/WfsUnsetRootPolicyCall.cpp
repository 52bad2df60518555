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
    const auto shownPath = WfsMetaCallFrame::shown(rootPath);
    auto inner = frame.make<WfsUnsetRootPolicyInnerCall>();
    inner->setRootPath(rootPath);
    result = frame.send("UnsetRootPolicy " + shownPath, *inner, "Failed to UnsetRootPolicy " + shownPath);
    if (result) {
        frame.succeed("Successfully UnsetRootPolicy " + shownPath);
    }
}
