#pragma once

#include <memory>
#include <string>

// One key of a multi-object delete answer: a Deleted entry (the key, and when the delete
// left a delete marker, its version id and the flag) or an Error entry (the key, the
// store's error code and message).
class WdoObjectDeleteResult {
public:
    virtual ~WdoObjectDeleteResult() = default;

    std::shared_ptr<std::string> key;
    std::shared_ptr<std::string> deleteMarkerVersionId;
    bool deleteMarker = false;
    std::shared_ptr<std::string> errorCode;
    std::shared_ptr<std::string> errorMessage;
};
