#pragma once

#include "wirax-cloud/core/object/WdcKvyUtils.h"
#include "wirax-cloud/core/object/response/WdcCopyObjectInnerResponse.h"

// CopyObject in the Kvy dialect: size, ETag, CRC-32 meta value, CRC-64, time and version.
class WdcKvyCopyObjectResponse : public WdcCopyObjectInnerResponse {
public:
    void parseXml(HeaderMap& headers) override {
        auto empty = [] { return std::make_shared<std::string>(); };
        size = WdcKvyUtils::getHeaderInt64(headers, "Content-Length");
        etag = WdcKvyUtils::getHeaderStr(headers, "ETag", empty());
        checksumCrc32 = WdcKvyUtils::getHeaderStr(headers, "x-kvy-meta-hash-crc32ecma", empty());
        checksumCrc64 = WdcKvyUtils::getHeaderStr(headers, "x-kvy-hash-crc64ecma", empty());
        lastModified = WdcKvyUtils::getHeaderTimeStamp(headers, "Last-Modified");
        versionId = WdcKvyUtils::getHeaderStr(headers, "x-kvy-version-id", empty());
    }
};
