/*
 * Fetches the ACL status of one path. The frame checks the call and resolves the path, then the
 * body given to run sends the request and returns the decoded record unchanged, or null when
 * sending fails.
 */
#include "wfs-client-nextarch/ccapi/meta/WfsGetAclStatusCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/meta/WfsMetaCallFrame.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetAclStatusInnerCall.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-store/core/WdoAclStatus.h"
#include "wirax-store/core/WdoFilePermission.h"

void WfsGetAclStatusCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    WfsMetaCallFrame frame(ctx, options);
    const auto optionPath = options ? options->path : nullptr;
    if (!frame.ok() || !frame.resolve(optionPath)) {
        return;
    }
    const auto shownPath = WfsMetaCallFrame::shown(optionPath);
    frame.run(result, RESOLVE_SYMLINK_FULL, [&](const std::shared_ptr<std::string>& p) {
        std::shared_ptr<WdoAclStatus> status;
        auto inner = frame.make<WfsGetAclStatusInnerCall>();
        inner->setPath(p);
        // On failure status is still null, and that null is what the body returns.
        if (!frame.send("GetAclStatus " + shownPath, *inner, frame.failedOn("GetAclStatus", p))) {
            return status;
        }
        status = inner->getResult();
        // The summary text is built only at verbose level 3, since it walks several optional parts
        // of the record.
        if (VLOG_IS_ON(3)) {
            // Each part may be absent without failing the call: a record with no entry list is
            // logged as count 0, and one with no permission as 0.
            const auto entries = status && status->getEntries() ? status->getEntries()->size() : 0;
            const auto permission = status && status->getPermission() ? status->getPermission()->toShort() : 0;
            frame.succeed("Successfully GetAclStatus " + shownPath + " aclEntries count " + std::to_string(entries) +
                          " owner " + WfsMetaCallFrame::shown(status ? status->getOwner() : nullptr) + " group " +
                          WfsMetaCallFrame::shown(status ? status->getGroup() : nullptr) + " permission " +
                          std::to_string(permission));
        }
        return status;
    });
}
