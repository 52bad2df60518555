#pragma once

#include <string>

#include "wirax-cloud/core/object/request/WdcHeadObjectInnerRequest.h"

// The Kvy dialect's form of the request; everything it sends is its family's.
class WdcKvyHeadObjectRequest : public WdcHeadObjectInnerRequest {
public:
    explicit WdcKvyHeadObjectRequest(std::string label) : WdcHeadObjectInnerRequest(std::move(label)) {
        setObjectType(WDC_OBJECT_TYPE_KVY);
    }
};
