/*
 * Stores what the answer to an upload says in the inherited fields; each absent header gets a
 * newly made string, so no two fields share a text that a caller might change.
 */
#pragma once

#include "wirax-cloud/core/object/WdcKvyUtils.h"
#include "wirax-cloud/core/object/response/WdcPutObjectInnerResponse.h"

// Reads "ETag", "x-kvy-version-id" and "x-kvy-hash-crc64ecma" (empty texts when absent).
class WdcKvyPutObjectResponse : public WdcPutObjectInnerResponse {
public:
    void parseXml(HeaderMap& headers) override {
        etag = WdcKvyUtils::getHeaderStr(headers, "ETag", std::make_shared<std::string>());
        versionId = WdcKvyUtils::getHeaderStr(headers, "x-kvy-version-id", std::make_shared<std::string>());
        checksumCrc64 = WdcKvyUtils::getHeaderStr(headers, "x-kvy-hash-crc64ecma", std::make_shared<std::string>());
    }
};
