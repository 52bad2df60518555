#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "wirax-cloud/core/object/WdcObjectHttpResponse.h"

// GetObject: the object's size, ETag, CRC-64, version id and content range from the
// headers, and the length check of the body received (into the caller's buffer or string).
// A body of another length than a positive Content-Length fails the status in place (3009
// in the Kvy dialect, 1001 in the S3 dialect); a body of the announced length sets the
// status's object length. One thread at a time.
class WdcGetObjectInnerResponse : public WdcObjectHttpResponse {
public:
    virtual void parseXml(HeaderMap& /*headers*/) {}
    virtual void parseBodyView(std::span<char> /*view*/) {}

    StringPtr getEtag() const { return etag; }
    StringPtr getChecksumCrc64() const { return checksumCrc64; }
    int64_t getSize() const { return size; }
    StringPtr getVersionId() const { return versionId; }
    StringPtr getContentRange() const { return contentRange; }
    // The body as a string (a body received into caller memory is copied once).
    StringPtr getObjectData() { return getBody(); }
    // The body where the transport put it; its size is the number of bytes received.
    std::span<char> getObjectDataView() const { return getBodyView(); }

protected:
    // The shared length check; `dialect` names the dialect in the message.
    void checkLength(std::span<char> view, int failureCode, const char* dialect);

    StringPtr etag;
    StringPtr checksumCrc64;
    int64_t size = 0;
    StringPtr versionId;
    StringPtr contentRange;
};
