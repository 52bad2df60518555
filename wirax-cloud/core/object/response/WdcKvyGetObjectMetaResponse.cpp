/*
 * Reads an object's metadata from the headers alone, giving each absent text a string of its own.
 */
#include "wirax-cloud/core/object/response/WdcKvyGetObjectMetaResponse.h"

#include "wirax-base/core/WcomAnswerCheck.h"
#include "wirax-cloud/core/object/WdcKvyUtils.h"

void WdcKvyGetObjectMetaResponse::parseXml(HeaderMap& headers) {
    auto empty = [] { return std::make_shared<std::string>(); };
    size = WdcKvyUtils::getHeaderInt64(headers, "Content-Length");
    // A size of 0 can mean an empty object or a missing Content-Length, so presence is asked for
    // separately, with null as the default.
    sizeKnown = wcomAnswerKnows(WdcKvyUtils::getHeaderStr(headers, "Content-Length", nullptr));
    etag = WdcKvyUtils::getHeaderStr(headers, "ETag", empty());
    versionId = WdcKvyUtils::getHeaderStr(headers, "x-kvy-version-id", empty());
    checksumCrc64 = WdcKvyUtils::getHeaderStr(headers, "x-kvy-hash-crc64ecma", empty());
    modifyTime = WdcKvyUtils::getHeaderTimeStamp(headers, "Last-Modified");
    storageClass = WdcKvyUtils::getHeaderStr(headers, "x-kvy-storage-class", std::make_shared<std::string>("Standard"));
}
