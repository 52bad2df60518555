#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "wirax-cloud/core/object/WdcObjectHttpResponse.h"

class WdoObjectPartInfo;

// One page of a part listing, both dialects: bucket, key, upload id, the parts (number,
// ETag unquoted, size), max parts, the next part-number marker and the truncated flag.
// Before a body is read the part list is absent and the numbers are -1. parseXml is false
// (the status failed) when the body does not parse or is no ListPartsResult document (an
// empty one included), when MaxParts, NextPartNumberMarker or a part's PartNumber or Size
// is no such number (WdcUtils::getPartList), and when a truncated page names no next
// part-number marker (paging could not go on from it).
class WdcListPartsInnerResponse : public WdcObjectHttpResponse {
public:
    using PartList = std::vector<std::shared_ptr<WdoObjectPartInfo>>;

    virtual bool parseXml(std::string& body);

    const std::shared_ptr<PartList>& getPartList() const { return partList; }
    const StringPtr& getBucket() const { return bucket; }
    const StringPtr& getObject() const { return object; }
    const StringPtr& getUploadId() const { return uploadId; }
    int32_t getNextPartNumberMarker() const { return nextPartNumberMarker; }
    int32_t getMaxParts() const { return maxParts; }
    bool isTruncated() const { return truncated; }

private:
    std::shared_ptr<PartList> partList;
    StringPtr bucket = std::make_shared<std::string>();
    StringPtr object = std::make_shared<std::string>();
    StringPtr uploadId = std::make_shared<std::string>();
    int32_t nextPartNumberMarker = -1;
    int32_t maxParts = -1;
    bool truncated = false;
};
