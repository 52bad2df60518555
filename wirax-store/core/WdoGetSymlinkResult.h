#pragma once

#include <cstdint>

#include "wirax-store/core/WdoStrUtil.h"

// A link object as read back: ETag, version id, the decoded target and its modification
// time in milliseconds.
class WdoGetSymlinkResult {
public:
    virtual ~WdoGetSymlinkResult() = default;

    WdoStringPtr etag;
    WdoStringPtr versionId;
    WdoStringPtr target;
    int64_t lastModified = 0;
};
