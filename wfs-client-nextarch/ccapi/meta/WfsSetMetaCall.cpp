/*
 * Sends one meta info record for a path, with links followed to the end. The record is settled
 * before the path is resolved, so the body sends the same record whichever path it is given. A
 * non-null inner call counts as success.
 */
#include "wfs-client-nextarch/ccapi/meta/WfsSetMetaCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/meta/WfsMetaCallFrame.h"
#include "wfs-client-nextarch/core/meta/call/WfsSetMetaInnerCall.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-store/core/WdoFileMetaInfo.h"

void WfsSetMetaCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    WfsMetaCallFrame frame(ctx, options);
    if (!frame.ok()) {
        return;
    }
    // Unlike in the calls that read the path before the guard, options has no null test here: this
    // line relies on ok being false for null options.
    const auto optionPath = options->path;
    auto metaInfo = options->metaInfo;
    // A null record is only warned about and the call goes on; the warning appears even if the
    // path then fails to resolve.
    if (!metaInfo) {
        // A default record changes nothing but the times, sent as -1 (left as they are).
        LOG(WARNING) << "metaInfo is null";
        metaInfo = std::make_shared<WdoFileMetaInfo>();
    }
    if (!frame.resolve(optionPath)) {
        return;
    }
    const std::string detail = WfsMetaCallFrame::shown(optionPath);
    frame.run(result, RESOLVE_SYMLINK_FULL, [&](const std::shared_ptr<std::string>& resolved) {
        return nullptr != frame.statusAttempt<WfsSetMetaInnerCall>("SetMeta", detail,
                                                                   std::make_shared<std::string>(*resolved),
                                                                   [&](WfsSetMetaInnerCall& call, const auto& p) {
                                                                       call.setPath(p);
                                                                       call.setMetaInfo(metaInfo);
                                                                   });
    });
}
