#include "wfs-client-nextarch/core/meta/call/WfsGetNamespaceAccessInfoCall.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallFrame.h"
#include "wirax-store/core/WdoAccessPolicy.h"

WfsGetNamespaceAccessInfoCall::WfsGetNamespaceAccessInfoCall(std::shared_ptr<WfsHttpOptions> options)
    : WfsHttpBaseCall(std::move(options)),
      request(std::make_shared<WfsGetNamespaceAccessInfoRequest>()),
      response(std::make_shared<WfsGetNamespaceAccessInfoResponse>()) {
    initRequestWithOptions(request);
}

void WfsGetNamespaceAccessInfoCall::execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    WfsInnerCallFrame::Lines lines;
    lines.before = "List access policies";
    lines.success = "Successfully list access policies";
    lines.failure = "Failed to list access policies";
    lines.logNoClient = false;
    WfsInnerCallFrame::run(*this, ctx, request, response, lines, nullptr, [this]() { request->prepareRequest(); });
}

std::shared_ptr<WfsGetNamespaceAccessInfoCall::PolicyList> WfsGetNamespaceAccessInfoCall::getRootPolicies() const {
    auto roots = std::make_shared<PolicyList>();
    if (!response->getPolicies()) return roots;
    for (const auto& policy : *response->getPolicies()) {
        if (policy && policy->policyType == 1) roots->push_back(policy);
    }
    return roots;
}
