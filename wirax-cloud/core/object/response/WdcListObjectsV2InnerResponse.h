#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "wirax-cloud/core/object/WdcObjectHttpResponse.h"

class WdoObjectSummary;

// One ListObjectsV2 page: entries, common prefixes, truncation and the next continuation
// token. A page that cannot be relied on fails the status in place: a body that does not
// parse or is no ListBucketResult document (an empty one included), a MaxKeys, KeyCount or
// entry Size that is no whole number (a Size also not negative), an IsTruncated other than
// one true or false, a truncated page without a next token (the next call would start
// over), or url encoding (EncodingType url) whose keys or prefixes do not decode. Under url encoding the
// keys, prefixes and the delimiter are decoded. One thread at a time.
class WdcListObjectsV2InnerResponse : public WdcObjectHttpResponse {
public:
    using SummaryList = std::vector<std::shared_ptr<WdoObjectSummary>>;

    void parseXml(std::string& body);
    // Empties both lists.
    void clear();

    const std::shared_ptr<SummaryList>& getObjectList() const { return objectList; }
    const std::shared_ptr<std::vector<StringPtr>>& getCommonPrefix() const { return commonPrefix; }
    bool isTruncated() const { return truncated; }
    int64_t getMaxKeys() const { return maxKeys; }
    int64_t getKeyCount() const { return keyCount; }
    StringPtr getBucket() const { return bucket; }
    StringPtr getPrefix() const { return prefix; }
    StringPtr getDelimiter() const { return delimiter; }
    StringPtr getContinuationToken() const { return continuationToken; }
    StringPtr getNextContinuationToken() const { return nextContinuationToken; }
    int64_t getSize() const { return static_cast<int64_t>(commonPrefix->size() + objectList->size()); }

private:
    std::shared_ptr<SummaryList> objectList = std::make_shared<SummaryList>();
    std::shared_ptr<std::vector<StringPtr>> commonPrefix = std::make_shared<std::vector<StringPtr>>();
    bool truncated = false;
    int64_t maxKeys = 0;
    int64_t keyCount = 0;
    StringPtr bucket;
    StringPtr prefix;
    StringPtr delimiter;
    StringPtr continuationToken;
    StringPtr nextContinuationToken;
};
