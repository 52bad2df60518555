#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "wirax-cloud/core/object/WdcObjectHttpResponse.h"

class WdoObjectListPartResult;

// One page of an upload listing, both dialects: the uploads (key, upload id, initiation
// time, storage class), the common prefixes, the echoed markers, prefix and delimiter, the
// next markers, max uploads and the truncated flag. When the answer says EncodingType url,
// keys, prefixes and markers are percent-decoded. parseXml is false (the status failed)
// when the body does not parse or is no ListMultipartUploadsResult document (an empty one
// included), when MaxUploads is no whole number or IsTruncated neither true nor false, or
// when a truncated page names no next key marker.
class WdcListMultipartUploadsInnerResponse : public WdcObjectHttpResponse {
public:
    using UploadList = std::vector<std::shared_ptr<WdoObjectListPartResult>>;
    using PrefixList = std::vector<StringPtr>;

    bool parseXml(std::string& body);

    const std::shared_ptr<UploadList>& getUploadList() const { return uploadList; }
    const std::shared_ptr<PrefixList>& getCommonPrefix() const { return commonPrefix; }
    const StringPtr& getBucket() const { return bucket; }
    const StringPtr& getKeyMarker() const { return keyMarker; }
    const StringPtr& getUploadIdMarker() const { return uploadIdMarker; }
    const StringPtr& getNextKeyMarker() const { return nextKeyMarker; }
    const StringPtr& getNextUploadIdMarker() const { return nextUploadIdMarker; }
    const StringPtr& getDelimiter() const { return delimiter; }
    const StringPtr& getPrefix() const { return prefix; }
    const StringPtr& getEncodingType() const { return encodingType; }
    int64_t getMaxUploads() const { return maxUploads; }
    bool isTruncated() const { return truncated; }

private:
    std::shared_ptr<UploadList> uploadList = std::make_shared<UploadList>();
    std::shared_ptr<PrefixList> commonPrefix = std::make_shared<PrefixList>();
    StringPtr bucket = std::make_shared<std::string>();
    StringPtr keyMarker = std::make_shared<std::string>();
    StringPtr uploadIdMarker = std::make_shared<std::string>();
    StringPtr nextKeyMarker = std::make_shared<std::string>();
    StringPtr nextUploadIdMarker = std::make_shared<std::string>();
    StringPtr delimiter = std::make_shared<std::string>();
    StringPtr prefix = std::make_shared<std::string>();
    int64_t maxUploads = 0;
    bool truncated = false;
    StringPtr encodingType = std::make_shared<std::string>();
};
