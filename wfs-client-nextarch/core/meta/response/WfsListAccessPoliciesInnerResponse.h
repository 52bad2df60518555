#pragma once

#include <memory>
#include <vector>

#include "wfs-client-nextarch/core/http/WfsHttpResponse.h"

struct WdoAccessPolicy;

// The answer of listAccessPolicies: each "policy" of the required "accessPolicies", in
// order. Every read starts from a new empty list; before any read there is none.
class WfsListAccessPoliciesInnerResponse : public WfsHttpResponse {
public:
    using PolicyList = std::vector<std::shared_ptr<WdoAccessPolicy>>;

    std::shared_ptr<WfsStatus> parseXml() override;
    const std::shared_ptr<PolicyList>& getPolicies() const { return policies; }

private:
    std::shared_ptr<PolicyList> policies;
};
