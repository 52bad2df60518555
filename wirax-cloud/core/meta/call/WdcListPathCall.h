#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "wirax-cloud/core/meta/call/WdcListDirInnerCall.h"
#include "wirax-cloud/core/object/WdcObjectHttpBaseCall.h"

class WdcStoreHandleCtx;

// What to list: a path in key form (no leading "/", a trailing "/" allowed, empty for the
// bucket root), whole or one page from a position, one level or everything below it.
class WdcListPathRequest {
public:
    using StringPtr = std::shared_ptr<std::string>;
    virtual ~WdcListPathRequest() = default;

    const StringPtr& getPath() const { return path; }
    void setPath(StringPtr v) { path = std::move(v); }
    const StringPtr& getBucket() const { return bucket; }
    void setBucket(StringPtr v) { bucket = std::move(v); }
    const StringPtr& getMarker() const { return marker; }
    void setMarker(StringPtr v) { marker = std::move(v); }
    const StringPtr& getVersionIdMarker() const { return versionIdMarker; }
    void setVersionIdMarker(StringPtr v) { versionIdMarker = std::move(v); }
    const StringPtr& getContinuationToken() const { return continuationToken; }
    void setContinuationToken(StringPtr v) { continuationToken = std::move(v); }
    bool isVersions() const { return versions; }
    void setVersions(bool v) { versions = v; }
    bool isRecursive() const { return recursive; }
    void setRecursive(bool v) { recursive = v; }
    bool isDetail() const { return detail; }
    void setDetail(bool v) { detail = v; }
    int32_t getMaxKeys() const { return maxKeys; }
    void setMaxKeys(int32_t v) { maxKeys = v; }
    bool isIterative() const { return iterative; }
    void setIterative(bool v) { iterative = v; }
    int32_t getListType() const { return listType; }
    void setListType(int32_t v) { listType = v; }

private:
    StringPtr path = std::make_shared<std::string>();
    StringPtr bucket = std::make_shared<std::string>();
    StringPtr marker = std::make_shared<std::string>();
    StringPtr versionIdMarker = std::make_shared<std::string>();
    StringPtr continuationToken = std::make_shared<std::string>();
    bool versions = false;
    bool recursive = false;
    bool detail = false;
    int32_t maxKeys = 100;
    bool iterative = false;
    int32_t listType = 1;
};

// The entries found, in output order (objects as listed, then directories from common
// prefixes), the next page's position of an iterative listing, and the listed keys that
// were refused because they cannot name an entry of the directory.
class WdcListPathResponse {
public:
    using StringPtr = std::shared_ptr<std::string>;
    virtual ~WdcListPathResponse() = default;

    const std::shared_ptr<WdcSummaryList>& getObjectList() const { return objectList; }
    bool isTruncated() const { return truncated; }
    void setTruncated(bool v) { truncated = v; }
    const StringPtr& getNextMarker() const { return nextMarker; }
    void setNextMarker(StringPtr v) { nextMarker = std::move(v); }
    const StringPtr& getNextVersionIdMarker() const { return nextVersionIdMarker; }
    void setNextVersionIdMarker(StringPtr v) { nextVersionIdMarker = std::move(v); }
    const StringPtr& getNextContinuationToken() const { return nextContinuationToken; }
    void setNextContinuationToken(StringPtr v) { nextContinuationToken = std::move(v); }
    const std::shared_ptr<WdcPrefixList>& getRefusedKeys() const { return refusedKeys; }

private:
    std::shared_ptr<WdcSummaryList> objectList = std::make_shared<WdcSummaryList>();
    bool truncated = false;
    StringPtr nextMarker = std::make_shared<std::string>();
    StringPtr nextVersionIdMarker = std::make_shared<std::string>();
    StringPtr nextContinuationToken = std::make_shared<std::string>();
    std::shared_ptr<WdcPrefixList> refusedKeys = std::make_shared<WdcPrefixList>();
};

// Lists a path the way a file system would, over the flat keys of one bucket: a file lists
// as itself; a directory (marker, folder object or implicit prefix) lists its children, one
// level deep or, recursive, every object below it, without its own marker. With detail,
// every directory entry takes the entity tag, class, restore state and time of its marker
// object (none: the entry stays as listed). Iterative: one page and the next page's
// position; otherwise every page.
//
// A listed key becomes an entry only when every name it adds below the directory is a name
// (not empty, ".", ".." and, one level deep, no "/"): a key such as "d//x" or "d/../x" is
// refused, reported in the response and in a warning line, and the listing goes on. A page
// size of 0 or below is refused before anything is sent.
class WdcListPathCall : public WdcObjectHttpBaseCall {
public:
    explicit WdcListPathCall(std::shared_ptr<WdcObjectHttpOptions> options);
    ~WdcListPathCall() override;

    void setBucket(StringPtr v) { request->setBucket(std::move(v)); }
    void setPath(StringPtr v) { request->setPath(std::move(v)); }
    void setMarker(StringPtr v) { request->setMarker(std::move(v)); }
    void setVersionIdMarker(StringPtr v) { request->setVersionIdMarker(std::move(v)); }
    void setContinuationToken(StringPtr v) { request->setContinuationToken(std::move(v)); }
    void setVersions(bool v) { request->setVersions(v); }
    void setRecursive(bool v) { request->setRecursive(v); }
    void setDetail(bool v) { request->setDetail(v); }
    void setIterative(bool v) { request->setIterative(v); }
    void setMaxKeys(int32_t v) { request->setMaxKeys(v); }
    void setListType(int32_t v) { request->setListType(v); }

    // The outcome is the context's status (success = code 0).
    void execute(std::shared_ptr<WdcStoreHandleCtx>& ctx);
    const std::shared_ptr<WdcListPathResponse>& getResponse() const { return response; }

private:
    // Lists the directory under `prefix` into `objects` and `prefixes`; false on failure.
    bool listDirectory(std::shared_ptr<WdcStoreHandleCtx>& ctx, const StringPtr& prefix, WdcSummaryList& objects,
                       WdcPrefixList& prefixes);
    // Takes the marker object's fields into a directory entry; false on a failure other than
    // a missing marker.
    bool takeMarker(std::shared_ptr<WdcStoreHandleCtx>& ctx, WdoObjectSummary& entry);

    std::shared_ptr<WdcListPathRequest> request;
    std::shared_ptr<WdcListPathResponse> response;
};
