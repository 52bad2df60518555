/*
 * Hands the whole query to wfsRunStoragePolicyQuery, together with the inner call type, the two
 * texts for this operation and the getter for the policy.
 */
#include "wfs-client-nextarch/ccapi/meta/WfsGetLocalStoragePolicyCall.h"

#include "wfs-client-nextarch/ccapi/meta/WfsStoragePolicyQuery.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetLocalStoragePolicyInnerCall.h"

void WfsGetLocalStoragePolicyCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    wfsRunStoragePolicyQuery<WfsGetLocalStoragePolicyInnerCall>(
        *this, ctx, "GetLocalStoragePolicy", "localStoragePolicyId",
        &WfsGetLocalStoragePolicyInnerCall::getLocalStoragePolicy);
}
