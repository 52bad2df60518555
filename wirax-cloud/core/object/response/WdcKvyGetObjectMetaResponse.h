#pragma once

#include <cstdint>
#include <memory>

#include "wirax-cloud/core/object/WdcObjectHttpResponse.h"

// GetObjectMeta (Kvy dialect only): size, ETag, version id, CRC-64, modification time and
// storage class (absent is "Standard") of an object. Defaults until a successful parse.
class WdcKvyGetObjectMetaResponse : public WdcObjectHttpResponse {
public:
    void parseXml(HeaderMap& headers);

    StringPtr getEtag() const { return etag; }
    StringPtr getVersionId() const { return versionId; }
    int64_t getModifyTime() const { return modifyTime; }
    int64_t getSize() const { return size; }
    // Whether the answer carried its Content-Length (the size reads 0 without one).
    bool isSizeKnown() const { return sizeKnown; }
    StringPtr getStorageClass() const { return storageClass; }
    StringPtr getChecksumCrc64() const { return checksumCrc64; }

private:
    StringPtr etag;
    StringPtr versionId;
    int64_t modifyTime = 0;
    int64_t size = 0;
    bool sizeKnown = false;
    StringPtr storageClass;
    StringPtr checksumCrc64;
};
