#pragma once

#include <string>

#include "wirax-cloud/core/object/request/WdcListObjectVersionsInnerRequest.h"

// The Kvy dialect's form of the listing request.
class WdcKvyListObjectVersionsRequest : public WdcListObjectVersionsInnerRequest {
public:
    explicit WdcKvyListObjectVersionsRequest(std::string label) : WdcListObjectVersionsInnerRequest(std::move(label)) {
        setObjectType(WDC_OBJECT_TYPE_KVY);
    }
    // The Kvy store takes the encoding type as a request header, not a query parameter.
    void setEncodingType(StringPtr type) override {
        setHeader(std::make_shared<std::string>("encoding-type"), std::move(type));
    }
};
