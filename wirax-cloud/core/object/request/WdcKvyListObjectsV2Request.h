#pragma once

#include <string>

#include "wirax-cloud/core/object/request/WdcListObjectsV2InnerRequest.h"

// The Kvy dialect's form of the listing request.
class WdcKvyListObjectsV2Request : public WdcListObjectsV2InnerRequest {
public:
    explicit WdcKvyListObjectsV2Request(std::string label) : WdcListObjectsV2InnerRequest(std::move(label)) {
        setObjectType(WDC_OBJECT_TYPE_KVY);
    }
    // The Kvy store takes the encoding type as a request header, not a query parameter.
    void setEncodingType(StringPtr type) override {
        setHeader(std::make_shared<std::string>("encoding-type"), std::move(type));
    }
};
