#include "wfs-client-nextarch/ccapi/meta/WfsMkdirCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/meta/WfsMetaCallFrame.h"
#include "wfs-client-nextarch/core/meta/call/WfsMkdirsInnerCall.h"

void WfsMkdirCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    WfsMetaCallFrame frame(ctx, options);
    if (!frame.ok() || !frame.resolve(options ? options->path : nullptr)) {
        return;
    }
    const bool createParent = options->createParent;
    const int permission = options->permission;
    // Missing parents behind a link are made too when the caller asked for them.
    const auto mode = createParent ? RESOLVE_SYMLINK_CREATE_PARENT : RESOLVE_SYMLINK_CREATE;
    frame.run(result, mode, [&](const std::shared_ptr<std::string>& p) {
        const auto detail = WfsMetaCallFrame::shown(p) + " from bucket " + WfsMetaCallFrame::shown(frame.bucket());
        return frame.answerAttempt<WfsMkdirsInnerCall>(
            "mkdir", detail, p,
            [&](WfsMkdirsInnerCall& inner, const auto& path) {
                inner.setPath(path);
                inner.setCreateParent(createParent);
                inner.setPermission(permission);
            },
            [](WfsMkdirsInnerCall& inner) { return inner.getResult(); });
    });
}
