#pragma once

#include <string>

#include "wirax-cloud/core/object/request/WdcListObjectVersionsInnerRequest.h"

// The S3 dialect's form of the listing request.
class WdcS3ListObjectVersionsRequest : public WdcListObjectVersionsInnerRequest {
public:
    explicit WdcS3ListObjectVersionsRequest(std::string label) : WdcListObjectVersionsInnerRequest(std::move(label)) {
        setObjectType(WDC_OBJECT_TYPE_S3);
    }
};
