#pragma once

#include <cstdint>
#include <memory>
#include <string>

// What an upload-part-copy answers: the new part's entity tag and modification time.
class WdoUploadPartCopyResult {
public:
    virtual ~WdoUploadPartCopyResult() = default;

    std::shared_ptr<std::string> etag;
    int64_t lastModifyTime = 0;
};
