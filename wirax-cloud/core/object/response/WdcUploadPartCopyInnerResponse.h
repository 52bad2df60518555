#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wirax-cloud/core/object/WdcObjectHttpResponse.h"

// UploadPartCopy: the part's ETag (without quotes) and time from the CopyPartResult body;
// a body that does not parse fails the status.
class WdcUploadPartCopyInnerResponse : public WdcObjectHttpResponse {
public:
    virtual void parseXml(std::string& body);
    StringPtr getEtag() const { return etag; }
    int64_t getLastModifyTime() const { return lastModifyTime; }

private:
    StringPtr etag = std::make_shared<std::string>();
    int64_t lastModifyTime = 0;
};
