#pragma once

#include <memory>
#include <vector>

#include "wfs-client-nextarch/core/http/WfsHttpBaseCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetNamespaceAccessInfoRequest.h"
#include "wfs-client-nextarch/core/meta/response/WfsGetNamespaceAccessInfoResponse.h"

class WfsStoreHandleCtx;

// Asks the namespace service where the namespace's data lives (data endpoint and URI), how
// the service itself is reached, whose namespace it is and which access policies it has.
// The store context runs it once while it starts.
class WfsGetNamespaceAccessInfoCall : public WfsHttpBaseCall {
public:
    using PolicyList = WfsGetNamespaceAccessInfoResponse::PolicyList;

    explicit WfsGetNamespaceAccessInfoCall(std::shared_ptr<WfsHttpOptions> options);

    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx);
    const std::shared_ptr<WfsGetNamespaceAccessInfoResponse>& getResponse() const { return response; }
    // The response's list itself.
    std::shared_ptr<PolicyList> getAccessPolicies() const { return response->getPolicies(); }
    // A new list of the root policies (type 1), in the answer's order.
    std::shared_ptr<PolicyList> getRootPolicies() const;

private:
    std::shared_ptr<WfsGetNamespaceAccessInfoRequest> request;
    std::shared_ptr<WfsGetNamespaceAccessInfoResponse> response;
};
