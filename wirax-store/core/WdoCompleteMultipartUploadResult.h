#pragma once

#include "wirax-store/core/WdoStrUtil.h"

// The object a completed multipart upload made, as the store names it.
class WdoCompleteMultipartUploadResult {
public:
    virtual ~WdoCompleteMultipartUploadResult() = default;

    WdoStringPtr bucket;
    WdoStringPtr key;
    WdoStringPtr location;
    WdoStringPtr etag;
    WdoStringPtr checksumCrc64;
    WdoStringPtr versionId;
};
