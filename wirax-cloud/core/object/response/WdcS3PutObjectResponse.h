#pragma once

#include "wirax-cloud/core/object/WdcS3Utils.h"
#include "wirax-cloud/core/object/response/WdcPutObjectInnerResponse.h"

// Reads "ETag" only; version id and CRC-64 stay absent.
class WdcS3PutObjectResponse : public WdcPutObjectInnerResponse {
public:
    void parseXml(HeaderMap& headers) override {
        etag = WdcS3Utils::getHeaderStr(headers, "ETag", std::make_shared<std::string>());
    }
};
