/*
 * Reads a download's length, ETag, version id, CRC-64 and range from the headers; each missing
 * text becomes an empty string of its own, so changing one leaves the others alone.
 */
#include "wirax-cloud/core/object/response/WdcKvyGetObjectResponse.h"

#include "wirax-cloud/core/object/WdcKvyUtils.h"

void WdcKvyGetObjectResponse::parseXml(HeaderMap& headers) {
    size = WdcKvyUtils::getHeaderInt64(headers, "Content-Length");
    etag = WdcKvyUtils::getHeaderStr(headers, "ETag", std::make_shared<std::string>());
    versionId = WdcKvyUtils::getHeaderStr(headers, "x-kvy-version-id", std::make_shared<std::string>());
    checksumCrc64 = WdcKvyUtils::getHeaderStr(headers, "x-kvy-hash-crc64ecma", std::make_shared<std::string>());
    contentRange = WdcKvyUtils::getHeaderStr(headers, "Content-Range", std::make_shared<std::string>());
}
