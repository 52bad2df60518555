#pragma once

#include "wirax-cloud/core/object/request/WdcListMultipartUploadsInnerRequest.h"

// The S3 upload listing; no encoding type is asked for.
class WdcS3ListMultipartUploadsRequest : public WdcListMultipartUploadsInnerRequest {
public:
    explicit WdcS3ListMultipartUploadsRequest(std::string label)
        : WdcListMultipartUploadsInnerRequest(std::move(label)) {
        setObjectType(WDC_OBJECT_TYPE_S3);
    }
};
