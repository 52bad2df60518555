#pragma once

#include <memory>
#include <string>

// What a DeleteObject answers: whether a delete marker was made, and its version.
class WdoDeleteObjectResult {
public:
    virtual ~WdoDeleteObjectResult() = default;

    bool deleteMarker = false;
    std::shared_ptr<std::string> versionId;
};
