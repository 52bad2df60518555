#include "wirax-cloud/core/object/response/WdcS3GetObjectResponse.h"

#include "wirax-cloud/core/object/WdcS3Utils.h"

void WdcS3GetObjectResponse::parseXml(HeaderMap& headers) {
    size = WdcS3Utils::getHeaderInt64(headers, "Content-Length");
    etag = WdcS3Utils::getHeaderStr(headers, "ETag", std::make_shared<std::string>());
    versionId = WdcS3Utils::getHeaderStr(headers, "x-amz-version-id", std::make_shared<std::string>());
}
