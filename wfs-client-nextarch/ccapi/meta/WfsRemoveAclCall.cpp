#include "wfs-client-nextarch/ccapi/meta/WfsRemoveAclCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/meta/WfsMetaCallFrame.h"
#include "wfs-client-nextarch/core/meta/call/WfsRemoveAclInnerCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsRemoveDefaultAclInnerCall.h"

void WfsRemoveAclCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    WfsMetaCallFrame frame(ctx, options);
    const auto optionPath = options ? options->path : nullptr;
    if (!frame.ok() || !frame.resolve(optionPath)) {
        return;
    }
    const bool isDefault = options->removeDefault;
    const std::string detail = WfsMetaCallFrame::shown(optionPath) + " isDefault " + std::to_string(isDefault);
    frame.run(result, RESOLVE_SYMLINK_FULL, [&](const std::shared_ptr<std::string>& p) {
        const auto setup = [](auto& inner, const auto& path) { inner.setPath(path); };
        if (isDefault) {
            return nullptr != frame.statusAttempt<WfsRemoveDefaultAclInnerCall>("RemoveAcl", detail, p, setup);
        }
        return nullptr != frame.statusAttempt<WfsRemoveAclInnerCall>("RemoveAcl", detail, p, setup);
    });
}
