#pragma once

#include <memory>
#include <vector>

#include "wirax-store/core/WdoAccessPolicy.h"

// The access policies of a namespace, as the service listed them.
class WdoListAccessPolicyResult {
public:
    virtual ~WdoListAccessPolicyResult() = default;

    std::shared_ptr<std::vector<std::shared_ptr<WdoAccessPolicy>>> accessPolicies;
};
