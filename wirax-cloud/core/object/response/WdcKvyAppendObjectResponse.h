#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wirax-cloud/core/object/WdcKvyUtils.h"
#include "wirax-cloud/core/object/WdcObjectHttpResponse.h"

// The answer of an append: the object's size ("Content-Length"), ETag, the position of
// the next append ("x-kvy-next-append-position") and the store's CRC-64 of the object.
class WdcKvyAppendObjectResponse : public WdcObjectHttpResponse {
public:
    void parseXml(HeaderMap& headers) {
        size = WdcKvyUtils::getHeaderInt64(headers, "Content-Length");
        etag = WdcKvyUtils::getHeaderStr(headers, "ETag", std::make_shared<std::string>());
        nextPosition = WdcKvyUtils::getHeaderInt64(headers, "x-kvy-next-append-position");
        checksumCrc64 = WdcKvyUtils::getHeaderStr(headers, "x-kvy-hash-crc64ecma", std::make_shared<std::string>());
    }
    const StringPtr& getEtag() const { return etag; }
    int64_t getSize() const { return size; }
    int64_t getNextPosition() const { return nextPosition; }
    const StringPtr& getChecksumCrc64() const { return checksumCrc64; }

private:
    StringPtr etag;
    int64_t size = 0;
    int64_t nextPosition = 0;
    StringPtr checksumCrc64;
};
