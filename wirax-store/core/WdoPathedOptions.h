#pragma once

#include <memory>
#include <string>

#include "wirax-store/core/WdoOperationOptions.h"

// A record of an operation on one path or URI, as the caller gave it; the store's
// context resolves it.
class WdoPathedOptions : public WdoOperationOptions {
public:
    std::shared_ptr<std::string> path;
};
