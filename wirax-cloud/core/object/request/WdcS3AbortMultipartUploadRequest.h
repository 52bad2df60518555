#pragma once

#include "wirax-cloud/core/object/request/WdcAbortMultipartUploadInnerRequest.h"

// The S3 dialect's abort; the same request as the other dialect's.
class WdcS3AbortMultipartUploadRequest : public WdcAbortMultipartUploadInnerRequest {
public:
    explicit WdcS3AbortMultipartUploadRequest(std::string label)
        : WdcAbortMultipartUploadInnerRequest(std::move(label)) {
        setObjectType(WDC_OBJECT_TYPE_S3);
    }
};
