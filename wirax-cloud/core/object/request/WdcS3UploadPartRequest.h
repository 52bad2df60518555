#pragma once

#include "wirax-cloud/core/object/request/WdcUploadPartInnerRequest.h"

// The S3 part upload; the S3 dialect has no encoding type for it.
class WdcS3UploadPartRequest : public WdcUploadPartInnerRequest {
public:
    explicit WdcS3UploadPartRequest(std::string label) : WdcUploadPartInnerRequest(std::move(label)) {
        setObjectType(WDC_OBJECT_TYPE_S3);
    }
};
