/*
 * Sends the policy request for a root URL once. Since the frame's run is not used, result is
 * assigned here, straight from what send returns.
 */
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
    const auto shownPath = WfsMetaCallFrame::shown(rootPath);
    auto inner = frame.make<WfsSetRootPolicyInnerCall>();
    inner->setRootPath(rootPath);
    // The bool from send is the whole answer: nothing is read from the inner call afterwards, and
    // success is logged only when it is true.
    result = frame.send("SetRootPolicy " + shownPath, *inner, "Failed to SetRootPolicy " + shownPath);
    if (result) {
        frame.succeed("Successfully SetRootPolicy " + shownPath);
    }
}
