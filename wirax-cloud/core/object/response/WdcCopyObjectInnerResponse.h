#pragma once

#include <cstdint>
#include <memory>

#include "wirax-cloud/core/object/WdcObjectHttpResponse.h"

// CopyObject: what the copy's answer headers tell (the dialect classes read them). Null or
// 0 until a successful exchange is parsed.
class WdcCopyObjectInnerResponse : public WdcObjectHttpResponse {
public:
    virtual void parseXml(HeaderMap& /*headers*/) {}

    int64_t getSize() const { return size; }
    StringPtr getEtag() const { return etag; }
    StringPtr getChecksumCrc32() const { return checksumCrc32; }
    StringPtr getChecksumCrc64() const { return checksumCrc64; }
    int64_t getLastModified() const { return lastModified; }
    StringPtr getVersionId() const { return versionId; }

protected:
    int64_t size = 0;
    StringPtr etag;
    StringPtr checksumCrc32;
    StringPtr checksumCrc64;
    int64_t lastModified = 0;
    StringPtr versionId;
};
