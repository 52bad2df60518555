#pragma once

#include "wirax-cloud/core/object/request/WdcListPartsInnerRequest.h"

// The S3 part listing.
class WdcS3ListPartsRequest : public WdcListPartsInnerRequest {
public:
    explicit WdcS3ListPartsRequest(std::string label) : WdcListPartsInnerRequest(std::move(label)) {
        setObjectType(WDC_OBJECT_TYPE_S3);
    }
};
