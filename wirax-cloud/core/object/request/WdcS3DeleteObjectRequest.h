#pragma once

#include <string>

#include "wirax-cloud/core/object/request/WdcDeleteObjectInnerRequest.h"

// The S3 dialect's form of the request; everything it sends is its family's.
class WdcS3DeleteObjectRequest : public WdcDeleteObjectInnerRequest {
public:
    explicit WdcS3DeleteObjectRequest(std::string label) : WdcDeleteObjectInnerRequest(std::move(label)) {
        setObjectType(WDC_OBJECT_TYPE_S3);
    }
};
