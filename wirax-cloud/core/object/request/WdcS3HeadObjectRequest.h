#pragma once

#include <string>

#include "wirax-cloud/core/object/request/WdcHeadObjectInnerRequest.h"

// The S3 dialect's form of the request; everything it sends is its family's.
class WdcS3HeadObjectRequest : public WdcHeadObjectInnerRequest {
public:
    explicit WdcS3HeadObjectRequest(std::string label) : WdcHeadObjectInnerRequest(std::move(label)) {
        setObjectType(WDC_OBJECT_TYPE_S3);
    }
};
