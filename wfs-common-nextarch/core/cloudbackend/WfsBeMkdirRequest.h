#pragma once

#include <memory>
#include <string>

class WdoOperationOptions;

// A directory to create together with its missing parents.
struct WfsBeMkdirRequest {
    std::shared_ptr<std::string> path;  // full URL
    std::shared_ptr<WdoOperationOptions> options;
};
