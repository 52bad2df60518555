#pragma once

#include <string>

#include "wirax-cloud/core/object/response/WdcCopyObjectInnerResponse.h"

// CopyObject in the S3 dialect: size, ETag and the CRC-32 meta value. S3 stores put the
// ETag of a copy in the CopyObjectResult body rather than a header; it is read from there
// when the header is absent.
class WdcS3CopyObjectResponse : public WdcCopyObjectInnerResponse {
public:
    void parseXml(HeaderMap& headers) override;
};
