#pragma once

#include "wirax-cloud/core/object/WdcS3Utils.h"
#include "wirax-cloud/core/object/response/WdcUploadPartInnerResponse.h"

// Reads "ETag" only; the CRC-64 stays an empty text.
class WdcS3UploadPartResponse : public WdcUploadPartInnerResponse {
public:
    void parseXml(HeaderMap& headers) override {
        etag = WdcS3Utils::getHeaderStr(headers, "ETag", std::make_shared<std::string>());
    }
};
