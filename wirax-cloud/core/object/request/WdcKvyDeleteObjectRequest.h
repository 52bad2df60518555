#pragma once

#include <string>

#include "wirax-cloud/core/object/request/WdcDeleteObjectInnerRequest.h"

// The Kvy dialect's form of the request; everything it sends is its family's.
class WdcKvyDeleteObjectRequest : public WdcDeleteObjectInnerRequest {
public:
    explicit WdcKvyDeleteObjectRequest(std::string label) : WdcDeleteObjectInnerRequest(std::move(label)) {
        setObjectType(WDC_OBJECT_TYPE_KVY);
    }
};
