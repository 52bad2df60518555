#pragma once

#include "wirax-store/core/WdoStrUtil.h"

// The link object a symlink put wrote: its ETag and version id.
class WdoPutSymlinkResult {
public:
    virtual ~WdoPutSymlinkResult() = default;

    WdoStringPtr etag;
    WdoStringPtr versionId;
};
