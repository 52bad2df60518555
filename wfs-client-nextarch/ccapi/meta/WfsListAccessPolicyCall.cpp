#include "wfs-client-nextarch/ccapi/meta/WfsListAccessPolicyCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/meta/WfsMetaCallFrame.h"
#include "wfs-client-nextarch/core/meta/call/WfsListAccessPoliciesInnerCall.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-store/core/WdoListAccessPolicyResult.h"

void WfsListAccessPolicyCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    WfsMetaCallFrame frame(ctx, options);
    if (!frame.ok()) {
        return;
    }
    VLOG(3) << "ListAccessPolicy start";
    const auto started = WfsMetaCallFrame::now();
    auto inner = std::make_shared<WfsListAccessPoliciesInnerCall>(frame.httpOptions());
    inner->execute(frame.handle());
    if (!frame.handle()->isOk()) {
        VLOG(2) << "Failed to ListAccessPolicy" << frame.errorTail();
        result.reset();
        return;
    }
    VLOG(3) << "Successfully ListAccessPolicy dur " << WfsMetaCallFrame::elapsedSince(started);
    result = std::make_shared<WdoListAccessPolicyResult>();
    result->accessPolicies = inner->getAccessPolicies();
}
