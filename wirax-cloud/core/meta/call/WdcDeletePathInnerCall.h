#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wirax-cloud/core/WdcTaskGroup.h"
#include "wirax-cloud/core/object/WdcObjectHttpBaseCall.h"

class WdcDeleteFailures;
class WdcStoreHandleCtx;

// What one path deletion is asked: a path in key form ("a/b", a trailing "/" allowed, "/"
// or empty for the bucket root), taken literally: no character of it is a pattern.
class WdcDeletePathInnerRequest {
public:
    using StringPtr = std::shared_ptr<std::string>;
    virtual ~WdcDeletePathInnerRequest() = default;

    const StringPtr& getBucket() const { return bucket; }
    void setBucket(StringPtr v) { bucket = std::move(v); }
    const StringPtr& getPath() const { return path; }
    void setPath(StringPtr v) { path = std::move(v); }
    bool isDeleteWithVersions() const { return deleteWithVersions; }
    void setDeleteWithVersions(bool v) { deleteWithVersions = v; }
    bool isRecursive() const { return recursive; }
    void setRecursive(bool v) { recursive = v; }
    bool isQuiet() const { return quiet; }
    void setQuiet(bool v) { quiet = v; }
    int32_t getListType() const { return listType; }
    void setListType(int32_t v) { listType = v; }

private:
    StringPtr bucket = std::make_shared<std::string>();
    StringPtr path = std::make_shared<std::string>();
    bool deleteWithVersions = false;
    bool recursive = false;
    bool quiet = true;
    int32_t listType = 1;
};

// Deletes one path with file-system meaning: a file is one DeleteObject (with versions, of
// the version its status names); a directory is everything under "<path>/" (its marker
// included) through the directory deletion, and only with recursive when it holds anything
// besides its marker (4109 "Dir is not empty but recursive is false: <path>", found with
// pages of two keys, so a large tree is never listed to learn it is not empty). The bucket
// root is never deleted (4108 "Cannot delete root directory "; 4109 first when it is not
// empty and recursive is not set). A missing path is the status probe's 3001. Before
// anything is deleted the parent directory's marker is written when it is absent, so the
// parent stays a directory after its last child goes; a marker that is there is kept with
// its meta info (the write is refused as an overwrite). Nothing is written or deleted when a
// step before fails.
class WdcDeletePathInnerCall : public WdcObjectHttpBaseCall {
public:
    explicit WdcDeletePathInnerCall(std::shared_ptr<WdcObjectHttpOptions> options);

    void setBucket(StringPtr v) { request->setBucket(std::move(v)); }
    void setPath(StringPtr v) { request->setPath(std::move(v)); }
    void setDeleteWithVersions(bool v) { request->setDeleteWithVersions(v); }
    void setRecursive(bool v) { request->setRecursive(v); }
    void setQuiet(bool v) { request->setQuiet(v); }
    void setListType(int32_t v) { request->setListType(v); }

    // The outcome is the context's status.
    void execute(std::shared_ptr<WdcStoreHandleCtx>& ctx);
    // The same steps for a caller that runs a task group of its own: the directory deletion
    // runs its own group in place and leaves its failure on ctx, like the steps before it.
    // `group` and `failures` stay for callers that spawn more work beside it.
    void spawnInto(std::shared_ptr<WdcStoreHandleCtx>& ctx, WdcTaskGroup& group,
                   const std::shared_ptr<WdcDeleteFailures>& failures);

private:
    // False, with 4109 or a listing failure on ctx, unless nothing but the marker "dir" is
    // stored under "dir".
    bool holdsNothingBut(std::shared_ptr<WdcStoreHandleCtx>& ctx, const StringPtr& legal, const StringPtr& dir);
    bool keepParent(std::shared_ptr<WdcStoreHandleCtx>& ctx, const StringPtr& legal);

    std::shared_ptr<WdcDeletePathInnerRequest> request;
};
