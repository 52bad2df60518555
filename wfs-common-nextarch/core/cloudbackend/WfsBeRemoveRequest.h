#pragma once

#include <memory>
#include <string>

class WdoOperationOptions;

// A path to delete: one object, or a directory with everything under it when `recursive`.
struct WfsBeRemoveRequest {
    std::shared_ptr<std::string> path;  // full URL
    bool recursive = false;
    bool ignoreHidden = false;  // passed on and logged; the object store does not act on it
    bool deleteWithVersions = false;
    std::shared_ptr<WdoOperationOptions> options;
};
