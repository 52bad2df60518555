#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "wirax-store/core/WdoObjectPartInfo.h"

// What a writer's close left for its caller: the finished object's request id, ETag,
// version id and CRC-64s, or, for an upload left open, its upload id and parts and the
// facts a committer needs. Every text is null when not set.
class WdoGetFinalizeReplyResult {
public:
    using StringPtr = std::shared_ptr<std::string>;

    virtual ~WdoGetFinalizeReplyResult() = default;

    StringPtr requestId;
    StringPtr etag;
    StringPtr versionId;
    StringPtr checksumCrc64;  // as the store reported it
    StringPtr checksum;       // the writer's own CRC-64, unsigned decimal
    StringPtr bucket;
    StringPtr uri;
    StringPtr destinationKey;
    StringPtr uploadId;
    StringPtr date;
    std::shared_ptr<std::vector<std::shared_ptr<WdoObjectPartInfo>>> parts =
        std::make_shared<std::vector<std::shared_ptr<WdoObjectPartInfo>>>();
    int64_t created = 0;
    int64_t saved = 0;
};
