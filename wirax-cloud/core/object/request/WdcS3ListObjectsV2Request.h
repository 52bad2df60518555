#pragma once

#include <string>

#include "wirax-cloud/core/object/request/WdcListObjectsV2InnerRequest.h"

// The S3 dialect's form of the listing request.
class WdcS3ListObjectsV2Request : public WdcListObjectsV2InnerRequest {
public:
    explicit WdcS3ListObjectsV2Request(std::string label) : WdcListObjectsV2InnerRequest(std::move(label)) {
        setObjectType(WDC_OBJECT_TYPE_S3);
    }
};
