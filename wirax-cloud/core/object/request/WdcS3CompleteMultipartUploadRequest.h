#pragma once

#include "wirax-cloud/core/object/WdcObjectConstants.h"
#include "wirax-cloud/core/object/request/WdcCompleteMultipartUploadInnerRequest.h"

// The S3 complete; the overwrite protection is the conditional write "If-None-Match: *",
// which is where S3 checks it for a multipart upload.
class WdcS3CompleteMultipartUploadRequest : public WdcCompleteMultipartUploadInnerRequest {
public:
    explicit WdcS3CompleteMultipartUploadRequest(std::string label)
        : WdcCompleteMultipartUploadInnerRequest(std::move(label)) {
        setObjectType(WDC_OBJECT_TYPE_S3);
    }
    void setForbidOverwrite(bool value) override {
        forbidOverwrite = value;
        if (value) setHeader(S3_IF_NONE_MATCH, std::make_shared<std::string>("*"));
    }
};
