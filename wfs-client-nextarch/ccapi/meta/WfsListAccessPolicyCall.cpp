/*
 * Fetches the access policies with a single inner call and wraps them in a store-layer result. The
 * request has no path, so the frame is used without resolve or run.
 */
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
    auto inner = frame.make<WfsListAccessPoliciesInnerCall>();
    if (!frame.send("ListAccessPolicy start", *inner, "Failed to ListAccessPolicy")) {
        // Clears a result left from before, so a failed call cannot pass for an answer.
        result.reset();
        return;
    }
    frame.succeed("Successfully ListAccessPolicy");
    result = std::make_shared<WdoListAccessPolicyResult>();
    result->accessPolicies = inner->getAccessPolicies();
}
