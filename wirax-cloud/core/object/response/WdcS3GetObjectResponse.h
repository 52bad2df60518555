#pragma once

#include "wirax-cloud/core/object/response/WdcGetObjectInnerResponse.h"

// GetObject in the S3 dialect: size, ETag and version id; a short or long body is 1001.
class WdcS3GetObjectResponse : public WdcGetObjectInnerResponse {
public:
    void parseXml(HeaderMap& headers) override;
    void parseBodyView(std::span<char> view) override { checkLength(view, 1001, "S3"); }
};
