/*
 * Passes the query to wfsRunStoragePolicyQuery, which is given the inner call type, the
 * operation's two texts and the getter that yields the policy.
 */
#include "wfs-client-nextarch/ccapi/meta/WfsGetStoragePolicyCall.h"

#include "wfs-client-nextarch/ccapi/meta/WfsStoragePolicyQuery.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetStoragePolicyInnerCall.h"

void WfsGetStoragePolicyCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    wfsRunStoragePolicyQuery<WfsGetStoragePolicyInnerCall>(*this, ctx, "GetStoragePolicy", "storagePolicyId",
                                                           &WfsGetStoragePolicyInnerCall::getStoragePolicy);
}
