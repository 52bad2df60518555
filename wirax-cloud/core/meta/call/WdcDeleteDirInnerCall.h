#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "wirax-cloud/core/object/WdcObjectHttpBaseCall.h"

class WdcStoreHandleCtx;
class WdoObjectSummary;

// What to delete: every object below a directory prefix of a bucket ("a/b/", the marker
// "a/b/" itself included), with every version and delete marker on request.
class WdcDeleteDirInnerRequest {
public:
    using StringPtr = std::shared_ptr<std::string>;
    virtual ~WdcDeleteDirInnerRequest() = default;

    const StringPtr& getPath() const { return path; }
    void setPath(StringPtr v) { path = std::move(v); }
    const StringPtr& getBucket() const { return bucket; }
    void setBucket(StringPtr v) { bucket = std::move(v); }
    bool isDeleteWithVersions() const { return deleteWithVersions; }
    void setDeleteWithVersions(bool v) { deleteWithVersions = v; }
    bool isQuiet() const { return quiet; }
    void setQuiet(bool v) { quiet = v; }
    int32_t getListType() const { return listType; }
    void setListType(int32_t v) { listType = v; }

private:
    StringPtr path = std::make_shared<std::string>();
    StringPtr bucket = std::make_shared<std::string>();
    bool deleteWithVersions = false;
    bool quiet = true;
    int32_t listType = 1;
};

class WdcDeleteDirInnerResponse {
public:
    using StringPtr = std::shared_ptr<std::string>;
    virtual ~WdcDeleteDirInnerResponse() = default;
    const StringPtr& getEtag() const { return etag; }
    void setEtag(StringPtr v) { etag = std::move(v); }
    // Entries handed to the key-list delete.
    int64_t getListed() const { return listed; }
    void addListed(int64_t n) { listed += n; }

private:
    StringPtr etag = std::make_shared<std::string>();
    int64_t listed = 0;
};

// Deletes everything below a directory prefix. The prefix is listed flat on the caller's
// thread (100 keys a page, or the versions listing), and what was listed goes to the
// key-list delete in multi-object chunks: the first time after kDeferredPages pages, so the
// first deletion carries many chunks side by side, then after every page, and the rest at
// the end. Keys go in listing order, so the directory's own marker goes with the first
// batch. A listing that fails or cannot move on ends the call with its status (what was
// deleted stays deleted); a batch that leaves keys in place ends it with the key-list
// delete's status, which names them. The caller refuses the bucket root before calling.
class WdcDeleteDirInnerCall : public WdcObjectHttpBaseCall {
public:
    static constexpr int32_t kPageSize = 100;
    // The versions listing asks for this many entries a page.
    static constexpr int32_t kVersionsPageSize = 1000;
    static constexpr size_t kDeferredPages = 100;

    explicit WdcDeleteDirInnerCall(std::shared_ptr<WdcObjectHttpOptions> options);

    void setBucket(StringPtr v) { request->setBucket(std::move(v)); }
    void setPath(StringPtr v) { request->setPath(std::move(v)); }
    void setDeleteWithVersions(bool v) { request->setDeleteWithVersions(v); }
    void setQuiet(bool v) { request->setQuiet(v); }
    void setListType(int32_t v) { request->setListType(v); }

    void execute(std::shared_ptr<WdcStoreHandleCtx>& ctx);
    const std::shared_ptr<WdcDeleteDirInnerResponse>& getResponse() const { return response; }

private:
    using SummaryList = std::vector<std::shared_ptr<WdoObjectSummary>>;
    // Deletes the batch with the key-list delete on ctx and starts a new one.
    void deleteFiles(std::shared_ptr<WdcStoreHandleCtx>& ctx, std::shared_ptr<SummaryList>& batch, bool quiet);

    std::shared_ptr<WdcDeleteDirInnerRequest> request;
    std::shared_ptr<WdcDeleteDirInnerResponse> response;
};
