#pragma once

#include "wirax-cloud/core/object/WdcKvyUtils.h"
#include "wirax-cloud/core/object/response/WdcCompleteMultipartUploadInnerResponse.h"

// Headers "x-kvy-version-id" and "x-kvy-hash-crc64ecma"; body Bucket, Key, ETag (unquoted)
// and Location.
class WdcKvyCompleteMultipartUploadResponse : public WdcCompleteMultipartUploadInnerResponse {
public:
    void parseXml(HeaderMap& headers) override {
        versionId = WdcKvyUtils::getHeaderStr(headers, "x-kvy-version-id", std::make_shared<std::string>());
        checksumCrc64 = WdcKvyUtils::getHeaderStr(headers, "x-kvy-hash-crc64ecma", std::make_shared<std::string>());
    }
    bool parseXml(std::string& body) override { return readBody(body, true, true); }
};
