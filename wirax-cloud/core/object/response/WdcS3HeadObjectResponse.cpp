#include "wirax-cloud/core/object/response/WdcS3HeadObjectResponse.h"

#include "wirax-cloud/core/object/WdcS3Utils.h"

void WdcS3HeadObjectResponse::parseXml(HeaderMap& headers) {
    size = WdcS3Utils::getHeaderInt64(headers, "Content-Length");
    etag = WdcS3Utils::getHeaderStr(headers, "ETag", std::make_shared<std::string>());
    versionId = WdcS3Utils::getHeaderStr(headers, "x-amz-version-id", std::make_shared<std::string>());
    lastModifyTime = WdcS3Utils::getHeaderTimeStamp(headers, "Last-Modified");
    auto restore = headers.find("x-amz-restore");
    if (restore != headers.end()) readRestoreHeader(restore->second, false);
    storageClass = WdcS3Utils::getHeaderStr(headers, "x-amz-storage-class", std::make_shared<std::string>("STANDARD"));
    checksumCrc32 = WdcS3Utils::getHeaderStr(headers, "x-amz-meta-hash-crc32ecma", std::make_shared<std::string>());
}
