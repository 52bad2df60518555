#pragma once

#include <memory>
#include <string>
#include <vector>

#include "wirax-store/core/WdoErrorPath.h"

// The outcome of archiving a path: the paths archived one by one and those skipped (an
// object store walks the paths itself), or, when the namespace service archived the path
// as a whole, two empty lists and handledByService.
class WdoArchiveResult {
public:
    virtual ~WdoArchiveResult() = default;

    std::shared_ptr<std::vector<std::shared_ptr<std::string>>> archiveResultList =
        std::make_shared<std::vector<std::shared_ptr<std::string>>>();
    std::shared_ptr<std::vector<std::shared_ptr<WdoErrorPath>>> skipResultList =
        std::make_shared<std::vector<std::shared_ptr<WdoErrorPath>>>();
    bool handledByService = false;
};
