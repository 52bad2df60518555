#include "wfs-client-nextarch/ccapi/meta/WfsSetAclCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/meta/WfsMetaCallFrame.h"
#include "wfs-client-nextarch/core/meta/call/WfsSetAclInnerCall.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"

void WfsSetAclCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    WfsMetaCallFrame frame(ctx, options);
    if (!frame.ok()) {
        return;
    }
    const auto optionPath = options->path;
    const auto entries = options->aclEntries;
    if (!entries) {
        // Sent as an empty list it would silently change the access control of the path.
        frame.handle()->setStatus(WfsStatus::InvalidArgument("aclEntries is null"));
        LOG(WARNING) << "aclEntries is null";
        return;
    }
    if (!frame.resolve(optionPath)) {
        return;
    }
    const std::string detail = WfsMetaCallFrame::shown(optionPath) + " entries count " + std::to_string(entries->size());
    frame.run(result, RESOLVE_SYMLINK_FULL, [&](const std::shared_ptr<std::string>& p) {
        return nullptr != frame.statusAttempt<WfsSetAclInnerCall>("SetAcl", detail, p,
                                                                   [&](WfsSetAclInnerCall& inner, const auto& path) {
                                                                       inner.setPath(path);
                                                                       inner.setAclSpec(entries);
                                                                   });
    });
}
