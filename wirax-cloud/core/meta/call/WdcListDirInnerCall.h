#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "wirax-cloud/core/object/WdcObjectHttpBaseCall.h"

class WdcStoreHandleCtx;
class WdoObjectSummary;

using WdcSummaryList = std::vector<std::shared_ptr<WdoObjectSummary>>;
using WdcPrefixList = std::vector<std::shared_ptr<std::string>>;

// What to list: a directory prefix in key form ("a/b/", empty for the whole bucket), where
// to start and which listing request to speak (versions, else list type 2 for ListObjectsV2,
// else ListObjects).
class WdcListDirInnerRequest {
public:
    using StringPtr = std::shared_ptr<std::string>;
    virtual ~WdcListDirInnerRequest() = default;

    const StringPtr& getPath() const { return path; }
    void setPath(StringPtr value) { path = std::move(value); }
    const StringPtr& getBucket() const { return bucket; }
    void setBucket(StringPtr value) { bucket = std::move(value); }
    const StringPtr& getMarker() const { return marker; }
    void setMarker(StringPtr value) { marker = std::move(value); }
    const StringPtr& getDelimiter() const { return delimiter; }
    void setDelimiter(StringPtr value) { delimiter = std::move(value); }
    const StringPtr& getVersionIdMarker() const { return versionIdMarker; }
    void setVersionIdMarker(StringPtr value) { versionIdMarker = std::move(value); }
    const StringPtr& getContinuationToken() const { return continuationToken; }
    void setContinuationToken(StringPtr value) { continuationToken = std::move(value); }
    int32_t getMaxKeys() const { return maxKeys; }
    void setMaxKeys(int32_t value) { maxKeys = value; }
    bool isVersions() const { return versions; }
    void setVersions(bool value) { versions = value; }
    int32_t getListType() const { return listType; }
    void setListType(int32_t value) { listType = value; }

private:
    StringPtr path = std::make_shared<std::string>();
    StringPtr bucket = std::make_shared<std::string>();
    StringPtr marker = std::make_shared<std::string>();
    StringPtr delimiter = std::make_shared<std::string>();
    StringPtr versionIdMarker = std::make_shared<std::string>();
    StringPtr continuationToken = std::make_shared<std::string>();
    int32_t maxKeys = 100;
    bool versions = false;
    int32_t listType = 1;
};

// Every object and common prefix of every page, in the order the store gave them. The
// vectors are appended to, never cleared: a second execute adds to the first one's.
class WdcListDirInnerResponse {
public:
    virtual ~WdcListDirInnerResponse() = default;
    const std::shared_ptr<WdcSummaryList>& getObjectList() const { return objectList; }
    const std::shared_ptr<WdcPrefixList>& getCommonPrefix() const { return commonPrefix; }

private:
    std::shared_ptr<WdcSummaryList> objectList = std::make_shared<WdcSummaryList>();
    std::shared_ptr<WdcPrefixList> commonPrefix = std::make_shared<WdcPrefixList>();
};

// One listing page and where the next one starts; a caller goes on by passing the next
// positions back while `truncated` is set.
class WdcListDirIteratorInnerResponse {
public:
    using StringPtr = std::shared_ptr<std::string>;
    virtual ~WdcListDirIteratorInnerResponse() = default;

    bool isTruncated() const { return truncated; }
    void setTruncated(bool value) { truncated = value; }
    const std::shared_ptr<WdcSummaryList>& getObjectList() const { return objectList; }
    void setObjectList(std::shared_ptr<WdcSummaryList> value) { objectList = std::move(value); }
    const std::shared_ptr<WdcPrefixList>& getCommonPrefix() const { return commonPrefix; }
    void setCommonPrefix(std::shared_ptr<WdcPrefixList> value) { commonPrefix = std::move(value); }
    const StringPtr& getNextMarker() const { return nextMarker; }
    void setNextMarker(StringPtr value) { nextMarker = std::move(value); }
    const StringPtr& getNextVersionIdMarker() const { return nextVersionIdMarker; }
    void setNextVersionIdMarker(StringPtr value) { nextVersionIdMarker = std::move(value); }
    const StringPtr& getNextContinuationToken() const { return nextContinuationToken; }
    void setNextContinuationToken(StringPtr value) { nextContinuationToken = std::move(value); }

private:
    bool truncated = false;
    std::shared_ptr<WdcSummaryList> objectList = std::make_shared<WdcSummaryList>();
    std::shared_ptr<WdcPrefixList> commonPrefix = std::make_shared<WdcPrefixList>();
    StringPtr nextMarker = std::make_shared<std::string>();
    StringPtr nextVersionIdMarker = std::make_shared<std::string>();
    StringPtr nextContinuationToken = std::make_shared<std::string>();
};

// Setters shared by the whole-directory and the one-page listing.
class WdcListDirCallBase : public WdcObjectHttpBaseCall {
public:
    explicit WdcListDirCallBase(std::shared_ptr<WdcObjectHttpOptions> options);

    void setBucket(StringPtr value) { request->setBucket(std::move(value)); }
    void setPath(StringPtr value) { request->setPath(std::move(value)); }
    void setMarker(StringPtr value) { request->setMarker(std::move(value)); }
    void setDelimiter(StringPtr value) { request->setDelimiter(std::move(value)); }
    void setVersionIdMarker(StringPtr value) { request->setVersionIdMarker(std::move(value)); }
    void setContinuationToken(StringPtr value) { request->setContinuationToken(std::move(value)); }
    void setMaxKeys(int32_t value) { request->setMaxKeys(value); }
    void setListType(int32_t value) { request->setListType(value); }
    void setVersions(bool value) { request->setVersions(value); }

protected:
    // False, with the refusal on ctx and nothing sent, when the prefix does not end with "/"
    // (-1) or the page size is not positive (1001).
    bool acceptRequest(std::shared_ptr<WdcStoreHandleCtx>& ctx) const;

    std::shared_ptr<WdcListDirInnerRequest> request;
};

// Lists every page of one directory prefix of a bucket and hands back all objects and
// common prefixes. A page that fails ends the listing with its status (the pages before it
// stay in the response); a truncated page whose next position does not move the listing on
// is an error, never a restart. In the Kvy dialect a non-empty prefix under which nothing is
// listed is not found (3001); the S3 dialect lists it as empty.
class WdcListDirInnerCall : public WdcListDirCallBase {
public:
    explicit WdcListDirInnerCall(std::shared_ptr<WdcObjectHttpOptions> options);

    void execute(std::shared_ptr<WdcStoreHandleCtx>& ctx);
    const std::shared_ptr<WdcListDirInnerResponse>& getResponse() const { return response; }

private:
    std::shared_ptr<WdcListDirInnerResponse> response;
};

// Lists exactly one page from the request's position, with the position of the next.
class WdcListDirIteratorInnerCall : public WdcListDirCallBase {
public:
    explicit WdcListDirIteratorInnerCall(std::shared_ptr<WdcObjectHttpOptions> options);

    void execute(std::shared_ptr<WdcStoreHandleCtx>& ctx);
    const std::shared_ptr<WdcListDirIteratorInnerResponse>& getResponse() const { return response; }

private:
    std::shared_ptr<WdcListDirIteratorInnerResponse> response;
};
