#pragma once

#include <cstdint>
#include <memory>
#include <string>

// One access policy of a namespace: the service's type code and the policy text.
struct WdoAccessPolicy {
    int32_t policyType = 1;
    std::shared_ptr<std::string> policyStr;
};
