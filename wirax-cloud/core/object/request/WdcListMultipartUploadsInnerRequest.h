#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wirax-cloud/core/object/WdcObjectHttpRequest.h"

// One page of the multipart uploads of a bucket that are neither completed nor aborted:
// GET with the sub-resource "uploads"; prefix, markers and delimiter become query keys when
// non-empty, "max-uploads" whenever set, each at once.
class WdcListMultipartUploadsInnerRequest : public WdcObjectHttpRequest {
public:
    explicit WdcListMultipartUploadsInnerRequest(std::string name);
    ~WdcListMultipartUploadsInnerRequest() override = default;

    virtual void setEncodingType(StringPtr) {}

    void setPrefix(StringPtr value) { storeAndAdd(prefix, std::move(value), prefixKey); }
    void setKeyMarker(StringPtr value) { storeAndAdd(keyMarker, std::move(value), keyMarkerKey); }
    void setUploadIdMarker(StringPtr value) { storeAndAdd(uploadIdMarker, std::move(value), uploadIdMarkerKey); }
    void setDelimiter(StringPtr value) { storeAndAdd(delimiter, std::move(value), delimiterKey); }
    void setMaxUploads(int32_t n);
    const StringPtr& getPrefix() const { return prefix; }
    const StringPtr& getKeyMarker() const { return keyMarker; }
    const StringPtr& getUploadIdMarker() const { return uploadIdMarker; }
    const StringPtr& getDelimiter() const { return delimiter; }
    int32_t getMaxUploads() const { return maxUploads; }
    const std::string& getName() const { return name; }
    // True when the store was asked to percent-encode the keys of its answer.
    bool isUrlEncoded() const { return urlEncoded; }

    void prepareRequest() {}

protected:
    void storeAndAdd(StringPtr& field, StringPtr value, const StringPtr& key);

    StringPtr prefixKey;
    StringPtr keyMarkerKey;
    StringPtr maxUploadsKey;
    StringPtr uploadIdMarkerKey;
    StringPtr uploadsKey;
    StringPtr delimiterKey;
    std::string name;
    StringPtr prefix;
    StringPtr keyMarker;
    StringPtr uploadIdMarker;
    StringPtr delimiter;
    int32_t maxUploads = 1000;
    bool urlEncoded = false;
};
