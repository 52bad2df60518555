/*
 * Asks the service whether a file is closed and returns its answer as a plain bool. The path is
 * resolved by the frame before the body sends the query.
 */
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
        auto inner = frame.make<WfsIsFileClosedInnerCall>();
        inner->setPath(p);
        if (!frame.send("IsFileClosed " + WfsMetaCallFrame::shown(optionPath), *inner,
                        frame.failedOn("IsFileClosed", p))) {
            // The bool has no third value for a failed query, so callers must check the handle's
            // status before they trust a false.
            return false;
        }
        // Read only after the send succeeded; the log shows it as 1 or 0.
        const bool closed = inner->getResult();
        frame.succeed("Successfully IsFileClosed " + *p + " from bucket " + bucket + " result " +
                      std::to_string(closed));
        return closed;
    });
}
