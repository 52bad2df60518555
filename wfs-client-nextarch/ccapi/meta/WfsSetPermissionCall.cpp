/*
 * Sets the permission of a path, following links so that the target is changed. The body yields
 * true only when the attempt gives an inner call and that call answers true.
 */
#include "wfs-client-nextarch/ccapi/meta/WfsSetPermissionCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/meta/WfsMetaCallFrame.h"
#include "wfs-client-nextarch/core/meta/call/WfsSetPermissionInnerCall.h"

void WfsSetPermissionCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    WfsMetaCallFrame frame(ctx, options);
    const auto optionPath = options ? options->path : nullptr;
    if (!frame.ok() || !frame.resolve(optionPath)) {
        return;
    }
    const int16_t perm = options->permission;
    // The permission is logged in decimal, not octal: 0755 appears as 493.
    const std::string detail = WfsMetaCallFrame::shown(optionPath) + " perm " + std::to_string(perm);
    frame.run(result, RESOLVE_SYMLINK_FULL, [&](const std::shared_ptr<std::string>& resolved) {
        auto inner = frame.statusAttempt<WfsSetPermissionInnerCall>(
            "SetPermission", detail, std::make_shared<std::string>(*resolved),
            [&](WfsSetPermissionInnerCall& call, const auto& p) {
                call.setPath(p);
                call.setPermission(perm);
            });
        return inner && inner->getResult();
    });
}
