#pragma once

#include <string>

#include "wirax-cloud/core/object/request/WdcListObjectsInnerRequest.h"

// The S3 dialect's form of the listing request.
class WdcS3ListObjectsRequest : public WdcListObjectsInnerRequest {
public:
    WdcS3ListObjectsRequest() { setObjectType(WDC_OBJECT_TYPE_S3); }
};
