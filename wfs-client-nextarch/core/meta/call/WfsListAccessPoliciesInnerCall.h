#pragma once

#include <memory>

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallOf.h"
#include "wfs-client-nextarch/core/meta/call/WfsListAccessPoliciesInnerRequest.h"
#include "wfs-client-nextarch/core/meta/response/WfsListAccessPoliciesInnerResponse.h"

// The access policies of the addressed namespace (listAccessPolicies); the RPC has no path.
// Before an answer was read both lists are empty.
class WfsListAccessPoliciesInnerCall
    : public WfsInnerCallOf<WfsListAccessPoliciesInnerRequest, WfsListAccessPoliciesInnerResponse> {
public:
    using PolicyList = WfsListAccessPoliciesInnerResponse::PolicyList;
    using WfsInnerCallOf::WfsInnerCallOf;

    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx);
    std::shared_ptr<PolicyList> getAccessPolicies() const;
    // The policies of type 1, in order; the records are the response's own.
    std::shared_ptr<PolicyList> getRootPolicies() const;
};
