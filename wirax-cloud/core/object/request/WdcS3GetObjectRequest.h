#pragma once

#include <string>

#include "wirax-cloud/core/object/request/WdcGetObjectInnerRequest.h"

// The S3 dialect's form of the request; everything it sends is its family's.
class WdcS3GetObjectRequest : public WdcGetObjectInnerRequest {
public:
    explicit WdcS3GetObjectRequest(std::string label) : WdcGetObjectInnerRequest(std::move(label)) {
        setObjectType(WDC_OBJECT_TYPE_S3);
    }
};
