#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class WdoObjectSummary;

// One page of a version listing: versions and delete markers alike in objectList; size
// counts them and the common prefixes.
class WdoListObjectVersionsResult {
public:
    using StringPtr = std::shared_ptr<std::string>;

    virtual ~WdoListObjectVersionsResult() = default;

    bool truncated = false;
    int32_t size = 0;
    StringPtr nextKeyMarker = std::make_shared<std::string>();
    StringPtr nextVersionIdMarker = std::make_shared<std::string>();
    std::shared_ptr<std::vector<StringPtr>> commonPrefixes = std::make_shared<std::vector<StringPtr>>();
    std::shared_ptr<std::vector<std::shared_ptr<WdoObjectSummary>>> objectList =
        std::make_shared<std::vector<std::shared_ptr<WdoObjectSummary>>>();
};
