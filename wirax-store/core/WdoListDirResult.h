#pragma once

#include <memory>
#include <string>
#include <vector>

struct WdoFileStatus;

// One listing of a directory: its entries, whether more follow and where the next page
// starts. The continuation token and version marker belong to object-store listings and
// stay null in a file-system listing.
class WdoListDirResult {
public:
    virtual ~WdoListDirResult() = default;

    std::shared_ptr<std::vector<std::shared_ptr<WdoFileStatus>>> fileStatuses;
    bool truncated = false;
    std::shared_ptr<std::string> nextMarker;
    std::shared_ptr<std::string> nextContinuationToken;
    std::shared_ptr<std::string> nextVersionIdMarker;
};
