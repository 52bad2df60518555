#include "wfs-client-nextarch/core/meta/call/WfsListAccessPoliciesInnerCall.h"

#include "wirax-store/core/WdoAccessPolicy.h"

void WfsListAccessPoliciesInnerCall::execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    WfsInnerCallFrame::Lines lines;
    lines.before = "List access policies";
    lines.success = "Successfully list access policies";
    lines.failure = "Failed to list access policies";
    runWithoutPath(ctx, lines);
}

std::shared_ptr<WfsListAccessPoliciesInnerCall::PolicyList> WfsListAccessPoliciesInnerCall::getAccessPolicies() const {
    const auto& policies = response->getPolicies();
    return policies ? policies : std::make_shared<PolicyList>();
}

std::shared_ptr<WfsListAccessPoliciesInnerCall::PolicyList> WfsListAccessPoliciesInnerCall::getRootPolicies() const {
    auto roots = std::make_shared<PolicyList>();
    for (const auto& policy : *getAccessPolicies()) {
        if (policy && policy->policyType == 1) roots->push_back(policy);
    }
    return roots;
}
