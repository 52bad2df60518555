#pragma once

#include <memory>
#include <string>

#include "wirax-cloud/core/WdcUtils.h"
#include "wirax-cloud/core/object/WdcObjectHttpResponse.h"

// The answer of a part upload: the part's ETag (unquoted) and, in the Kvy dialect, the
// store's CRC-64 of the part; both empty texts until read.
class WdcUploadPartInnerResponse : public WdcObjectHttpResponse {
public:
    virtual void parseXml(HeaderMap& headers) {
        etag = WdcUtils::getHeaderStr(headers, "ETag", std::make_shared<std::string>());
    }
    const StringPtr& getEtag() const { return etag; }
    const StringPtr& getChecksumCrc64() const { return checksumCrc64; }

protected:
    StringPtr etag = std::make_shared<std::string>();
    StringPtr checksumCrc64 = std::make_shared<std::string>();
};
