#pragma once

#include <memory>
#include <string>
#include <vector>

#include "wirax-store/core/WdoErrorPath.h"

// The outcome of a restore: the paths done one by one and those skipped (an object store walks
// the paths itself), or, when the namespace service took the path as a whole, two empty
// lists and handledByService.
class WdoRestoreResult {
public:
    virtual ~WdoRestoreResult() = default;

    std::shared_ptr<std::vector<std::shared_ptr<std::string>>> restoreResultList =
        std::make_shared<std::vector<std::shared_ptr<std::string>>>();
    std::shared_ptr<std::vector<std::shared_ptr<WdoErrorPath>>> skipResultList =
        std::make_shared<std::vector<std::shared_ptr<WdoErrorPath>>>();
    bool handledByService = false;
};
