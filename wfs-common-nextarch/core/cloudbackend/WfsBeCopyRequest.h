#pragma once

#include <memory>
#include <string>
#include <utility>

class WdoOperationOptions;

// copyFile and copyDir of the object-store adapter: source and destination as full object
// URLs. The adapter reads the record and never changes it.
struct WfsBeCopyRequest {
    WfsBeCopyRequest(std::shared_ptr<std::string> from, std::shared_ptr<std::string> to)
        : path(std::move(from)), dstPath(std::move(to)) {}

    std::shared_ptr<std::string> path;
    std::shared_ptr<std::string> dstPath;
    std::shared_ptr<std::string> storageClass;  // copyFile: the class the copy is written in; none keeps the store's
    bool taggingDirective = false;              // copyFile: the copy's tags are replaced, not copied
    std::shared_ptr<WdoOperationOptions> options;
};
