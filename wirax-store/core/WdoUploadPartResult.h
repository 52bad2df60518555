#pragma once

#include "wirax-store/core/WdoStrUtil.h"

// One stored part: its ETag (needed to complete the upload) and CRC-64.
class WdoUploadPartResult {
public:
    virtual ~WdoUploadPartResult() = default;

    WdoStringPtr etag;
    WdoStringPtr checksumCrc64;
};
