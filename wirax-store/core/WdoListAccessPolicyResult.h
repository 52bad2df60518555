#pragma once

#include <memory>
#include <vector>

#include "wirax-store/core/WdoAccessPolicy.h"

// The access policies of a namespace as the list-access-policy operation returns them;
// the list is absent or empty when the namespace has none.
class WdoListAccessPolicyResult {
public:
    std::shared_ptr<std::vector<std::shared_ptr<WdoAccessPolicy>>> policies;
};
