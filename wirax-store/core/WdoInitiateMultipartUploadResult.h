#pragma once

#include "wirax-store/core/WdoStrUtil.h"

// An opened multipart upload: the bucket and key it was asked for and the store's upload id.
class WdoInitiateMultipartUploadResult {
public:
    virtual ~WdoInitiateMultipartUploadResult() = default;

    WdoStringPtr bucket;
    WdoStringPtr key;
    WdoStringPtr uploadId;
};
