#pragma once

#include <string>

#include "wirax-cloud/core/object/request/WdcUploadPartCopyInnerRequest.h"

// UploadPartCopy in the S3 dialect: the same in "x-amz-copy-source*" words.
class WdcS3UploadPartCopyRequest : public WdcUploadPartCopyInnerRequest {
public:
    explicit WdcS3UploadPartCopyRequest(std::string label) : WdcUploadPartCopyInnerRequest(std::move(label)) {
        setObjectType(WDC_OBJECT_TYPE_S3);
    }
};
