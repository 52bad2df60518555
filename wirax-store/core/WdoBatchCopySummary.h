#pragma once

#include <memory>
#include <string>

// One entry of a batch-copy answer: source and target keys, and the new object's ETag
// (copied) or the store's error status (failed).
class WdoBatchCopySummary {
public:
    std::shared_ptr<std::string> sourceKey;
    std::shared_ptr<std::string> targetKey;
    std::shared_ptr<std::string> etag;
    std::shared_ptr<std::string> errorStatus;
};
