#pragma once

#include <memory>
#include <string>

// One key a multi-object delete removed: whether a delete marker was made, and its version.
class WdoDeleteMultipleObjectsResult {
public:
    virtual ~WdoDeleteMultipleObjectsResult() = default;

    bool deleteMarker = false;
    std::shared_ptr<std::string> key;
    std::shared_ptr<std::string> deleteMarkerVersionId;
};
