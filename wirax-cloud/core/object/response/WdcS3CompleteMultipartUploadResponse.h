#pragma once

#include "wirax-cloud/core/object/response/WdcCompleteMultipartUploadInnerResponse.h"

// Body Bucket, Key and ETag as received (quotes kept); no headers, no location.
class WdcS3CompleteMultipartUploadResponse : public WdcCompleteMultipartUploadInnerResponse {
public:
    using WdcCompleteMultipartUploadInnerResponse::parseXml;
    bool parseXml(std::string& body) override { return readBody(body, false, false); }
};
