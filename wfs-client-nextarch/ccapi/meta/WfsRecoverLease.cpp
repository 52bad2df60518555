#include "wfs-client-nextarch/ccapi/meta/WfsRecoverLease.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/meta/WfsMetaCallFrame.h"
#include "wfs-client-nextarch/core/meta/call/WfsRecoveryLeaseCall.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"

void WfsRecoverLeaseCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    WfsMetaCallFrame frame(ctx, options);
    const auto optionPath = options ? options->path : nullptr;
    if (!frame.ok() || !frame.resolve(optionPath)) {
        return;
    }
    const std::string detail =
        WfsMetaCallFrame::shown(optionPath) + " from bucket " + WfsMetaCallFrame::shown(frame.bucket());
    frame.run(result, RESOLVE_SYMLINK_FULL, [&](const std::shared_ptr<std::string>& resolved) {
        return frame.answerAttempt<WfsRecoveryLeaseCall>(
            "RecoverLease", detail, std::make_shared<std::string>(*resolved),
            [](WfsRecoveryLeaseCall& call, const auto& p) { call.setPath(p); },
            [](WfsRecoveryLeaseCall& call) { return call.getResult(); });
    });
}
