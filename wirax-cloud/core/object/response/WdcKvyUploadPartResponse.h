/*
 * Keeps a part's ETag and CRC-64 from the answer's headers in the inherited fields; a missing
 * header leaves a new empty string, not null.
 */
#pragma once

#include "wirax-cloud/core/object/WdcKvyUtils.h"
#include "wirax-cloud/core/object/response/WdcUploadPartInnerResponse.h"

// Reads "ETag" and "x-kvy-hash-crc64ecma".
class WdcKvyUploadPartResponse : public WdcUploadPartInnerResponse {
public:
    void parseXml(HeaderMap& headers) override {
        etag = WdcKvyUtils::getHeaderStr(headers, "ETag", std::make_shared<std::string>());
        checksumCrc64 = WdcKvyUtils::getHeaderStr(headers, "x-kvy-hash-crc64ecma", std::make_shared<std::string>());
    }
};
