#pragma once

#include "wirax-cloud/core/object/WdcObjectHttpResponse.h"
#include "wirax-cloud/core/object/WdcS3Utils.h"
#include "wirax-cloud/core/object/response/WdcDeleteObjectInnerResponse.h"

// DeleteObject in the S3 dialect: "x-amz-delete-marker" and "x-amz-version-id".
class WdcS3DeleteObjectResponse : public WdcDeleteObjectInnerResponse {
public:
    void parseXml(HeaderMap& headers) override {
        deleteMarker = WdcS3Utils::getHeaderBool(headers, "x-amz-delete-marker");
        versionId = WdcS3Utils::getHeaderStr(headers, "x-amz-version-id", std::make_shared<std::string>());
    }
};
