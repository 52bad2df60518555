#pragma once

#include "wirax-cloud/core/object/response/WdcGetObjectInnerResponse.h"

// GetObject in the Kvy dialect: also the CRC-64 and the Content-Range; a short or long body is 3009.
class WdcKvyGetObjectResponse : public WdcGetObjectInnerResponse {
public:
    void parseXml(HeaderMap& headers) override;
    void parseBodyView(std::span<char> view) override { checkLength(view, 3009, "Kvy"); }
};
