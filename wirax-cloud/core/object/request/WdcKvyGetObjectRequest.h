#pragma once

#include <string>

#include "wirax-cloud/core/object/request/WdcGetObjectInnerRequest.h"

// The Kvy dialect's form of the request; everything it sends is its family's.
class WdcKvyGetObjectRequest : public WdcGetObjectInnerRequest {
public:
    explicit WdcKvyGetObjectRequest(std::string label) : WdcGetObjectInnerRequest(std::move(label)) {
        setObjectType(WDC_OBJECT_TYPE_KVY);
    }
};
