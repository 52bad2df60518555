#pragma once

#include <memory>
#include <string>
#include <vector>

#include "wirax-cloud/core/object/WdcObjectHttpResponse.h"

class WdoObjectSummary;

// One ListObjectVersions page: the Version entries, then the DeleteMarker entries (flagged),
// the common prefixes, truncation and the next key and version-id markers. A body that does
// not parse or is no ListVersionsResult document (an empty one included), an entry Size
// that is no whole number of at least 0, an IsTruncated other than one true or false, a
// truncated page without a next key marker, or url-encoded names that do not decode fail
// the status in place. Under url encoding keys, prefixes and the next key
// marker are decoded. One thread at a time.
class WdcListObjectVersionsInnerResponse : public WdcObjectHttpResponse {
public:
    using SummaryList = std::vector<std::shared_ptr<WdoObjectSummary>>;

    void parseXml(std::string& body);
    // Empties both lists; the next markers become empty strings.
    void clear();

    const std::shared_ptr<SummaryList>& getObjectList() const { return objectList; }
    const std::shared_ptr<std::vector<StringPtr>>& getCommonPrefix() const { return commonPrefix; }
    StringPtr getNextKeyMarker() const { return nextKeyMarker; }
    StringPtr getNextVersionIdMarker() const { return nextVersionIdMarker; }
    bool isTruncated() const { return truncated; }
    int64_t getSize() const { return static_cast<int64_t>(commonPrefix->size() + objectList->size()); }

private:
    std::shared_ptr<SummaryList> objectList = std::make_shared<SummaryList>();
    std::shared_ptr<std::vector<StringPtr>> commonPrefix = std::make_shared<std::vector<StringPtr>>();
    StringPtr nextKeyMarker;
    StringPtr nextVersionIdMarker;
    bool truncated = false;
};
