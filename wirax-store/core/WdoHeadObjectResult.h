#pragma once

#include <cstdint>
#include <memory>
#include <string>

class WdoFileMetaInfo;

// What a HeadObject learns of one object. A new record has zero numbers and absent strings.
class WdoHeadObjectResult {
public:
    virtual ~WdoHeadObjectResult() = default;

    int32_t restoreState = 0;  // 0 none, 1 restoring, 2 restored
    int32_t objectKind = 0;    // 0 normal, 1 appendable, 2 multipart, 3 symlink
    int64_t size = 0;
    int64_t lastModified = 0;
    std::shared_ptr<std::string> etag;
    std::shared_ptr<std::string> expires;  // end of a restored copy's life
    std::shared_ptr<std::string> storageClass;
    std::shared_ptr<std::string> nextPosition;  // next append position
    std::shared_ptr<std::string> checksumCrc32;
    std::shared_ptr<std::string> checksumCrc64;
    std::shared_ptr<std::string> checksumMd5;
    std::shared_ptr<std::string> versionId;
    std::shared_ptr<WdoFileMetaInfo> metaInfo;
};
