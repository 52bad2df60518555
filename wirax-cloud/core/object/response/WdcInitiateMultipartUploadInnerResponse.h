#pragma once

#include <memory>
#include <string>

#include "wirax-cloud/core/object/WdcObjectHttpResponse.h"

// The answer of an initiate, both dialects: Bucket, Key and the new UploadId (empty texts
// until read). parseXml is false when the body is not XML.
class WdcInitiateMultipartUploadInnerResponse : public WdcObjectHttpResponse {
public:
    bool parseXml(std::string& body);

    const StringPtr& getBucket() const { return bucket; }
    const StringPtr& getObject() const { return object; }
    const StringPtr& getUploadId() const { return uploadId; }

private:
    StringPtr bucket = std::make_shared<std::string>();
    StringPtr object = std::make_shared<std::string>();
    StringPtr uploadId = std::make_shared<std::string>();
};
