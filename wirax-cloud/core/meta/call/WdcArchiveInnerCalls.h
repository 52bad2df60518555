#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "wirax-cloud/core/meta/WdcDirTasks.h"
#include "wirax-cloud/core/object/WdcObjectHttpBaseCall.h"
#include "wirax-store/core/WdoErrorPath.h"

class WdcStoreHandleCtx;

// The order of the storage classes of one dialect, from warm to cold, and whether moving an
// object to another class is allowed: only to a strictly colder class, and out of an archive
// class only once the object is restored (its data cannot be read before). The S3 dialect
// has its own names, each placed in the same order (STANDARD_IA beside IA, GLACIER beside
// Archive, DEEP_ARCHIVE beside ColdArchive), so its objects are judged by their real class.
class WdcArchiveRule {
public:
    static constexpr int kFirstArchiveRank = 2;

    explicit WdcArchiveRule(WdcObjectType dialect) : dialect(dialect) {}

    // The rank of an object's current class; a name the dialect does not order (none, empty,
    // an unknown one) counts as the standard class.
    int currentRank(const std::shared_ptr<std::string>& name) const;
    // The rank of a target class, or none when the dialect cannot archive to that name.
    std::optional<int> targetRank(const std::shared_ptr<std::string>& name) const;

    // Why an object of the given current class and restore state (0 none, 1 restoring, 2
    // restored) may not move to the target, or none when it may. The target must have a rank.
    std::optional<WdoErrorPath> refusal(const std::shared_ptr<std::string>& path,
                                        const std::shared_ptr<std::string>& current, int restoreState,
                                        const std::shared_ptr<std::string>& target) const;

    // 4001 with the reason when the target has no rank in this dialect; nothing is sent then.
    bool refuseTarget(const std::shared_ptr<std::string>& target, std::shared_ptr<WdcStoreHandleCtx>& ctx) const;

private:
    WdcObjectType dialect;
};

class WdcArchiveFileInnerRequest {
public:
    using StringPtr = std::shared_ptr<std::string>;
    virtual ~WdcArchiveFileInnerRequest() = default;

    const StringPtr& getPath() const { return path; }
    void setPath(StringPtr v) { path = std::move(v); }
    const StringPtr& getBucket() const { return bucket; }
    void setBucket(StringPtr v) { bucket = std::move(v); }
    const StringPtr& getStorageClass() const { return storageClass; }
    void setStorageClass(StringPtr v) { storageClass = std::move(v); }

private:
    StringPtr path = std::make_shared<std::string>();
    StringPtr bucket = std::make_shared<std::string>();
    StringPtr storageClass = std::make_shared<std::string>();
};

class WdcArchiveDirInnerRequest : public WdcArchiveFileInnerRequest {
public:
    int getListType() const { return listType; }
    void setListType(int v) { listType = v; }

private:
    int listType = 1;
};

// The object moved (its key) when the move succeeded; otherwise the skip record says why
// not, with the code and message of the refusal or of the request that failed.
class WdcArchiveFileInnerResponse {
public:
    using StringPtr = std::shared_ptr<std::string>;
    virtual ~WdcArchiveFileInnerResponse() = default;

    const StringPtr& getArchiveResult() const { return archiveResult; }
    void setArchiveResult(StringPtr v) { archiveResult = std::move(v); }
    const std::shared_ptr<WdoErrorPath>& getSkipResult() const { return skipResult; }
    void setSkipResult(std::shared_ptr<WdoErrorPath> v) { skipResult = std::move(v); }

private:
    StringPtr archiveResult = std::make_shared<std::string>();
    std::shared_ptr<WdoErrorPath> skipResult = std::make_shared<WdoErrorPath>(
        WdoErrorPath{0, std::make_shared<std::string>(), std::make_shared<std::string>()});
};

// Every object of a directory either moved (archived list, listing order) or not (skip list:
// first the objects the rule refused, in listing order, then those whose move failed, by key).
class WdcArchiveDirInnerResponse {
public:
    using StringPtr = std::shared_ptr<std::string>;
    using PathList = std::vector<StringPtr>;
    using SkipList = std::vector<std::shared_ptr<WdoErrorPath>>;
    virtual ~WdcArchiveDirInnerResponse() = default;

    const std::shared_ptr<PathList>& getArchiveResultList() const { return archiveResultList; }
    void setArchiveResultList(std::shared_ptr<PathList> v) { archiveResultList = std::move(v); }
    const std::shared_ptr<SkipList>& getSkipResultList() const { return skipResultList; }
    void setSkipResultList(std::shared_ptr<SkipList> v) { skipResultList = std::move(v); }

private:
    std::shared_ptr<PathList> archiveResultList = std::make_shared<PathList>();
    std::shared_ptr<SkipList> skipResultList = std::make_shared<SkipList>();
};

// Moves one object to a colder storage class in place: a HEAD for its class and restore
// state, the rule, then one CopyObject onto itself with the target class. The handle ends
// with the refusal (4001 for a class that is not colder or a target the dialect cannot
// archive to, 4000 for an archived object not restored) or the failure of the HEAD or copy.
class WdcArchiveFileInnerCall : public WdcObjectHttpBaseCall {
public:
    explicit WdcArchiveFileInnerCall(std::shared_ptr<WdcObjectHttpOptions> options);

    void setBucket(StringPtr v) { request->setBucket(std::move(v)); }
    void setPath(StringPtr v) { request->setPath(std::move(v)); }
    void setStorageClass(StringPtr v) { request->setStorageClass(std::move(v)); }

    void execute(std::shared_ptr<WdcStoreHandleCtx>& ctx);
    const std::shared_ptr<WdcArchiveFileInnerResponse>& getResponse() const { return response; }

private:
    std::shared_ptr<WdcArchiveFileInnerRequest> request;
    std::shared_ptr<WdcArchiveFileInnerResponse> response;
};

// Moves every object below a directory prefix (at any depth; an empty prefix is the whole
// bucket) to a colder storage class. The prefix is listed flat on the caller's thread, 100
// keys a page, and each object is judged by the class and restore state its listing entry
// gives; directory markers are passed over. The allowed objects are then copied onto
// themselves side by side in one task group. A listing that fails or cannot move on ends the
// call before any copy, with what earlier pages judged left in the response. Every copy is
// attempted; one that fails goes to the skip list with its code and message, and the handle
// ends with the first failure by key.
class WdcArchiveDirInnerCall : public WdcObjectHttpBaseCall {
public:
    static constexpr int32_t kPageSize = 100;

    explicit WdcArchiveDirInnerCall(std::shared_ptr<WdcObjectHttpOptions> options);

    void setBucket(StringPtr v) { request->setBucket(std::move(v)); }
    void setPath(StringPtr v) { request->setPath(std::move(v)); }
    void setStorageClass(StringPtr v) { request->setStorageClass(std::move(v)); }
    void setListType(int v) { request->setListType(v); }

    void execute(std::shared_ptr<WdcStoreHandleCtx>& ctx);
    const std::shared_ptr<WdcArchiveDirInnerResponse>& getResponse() const { return response; }

private:
    std::shared_ptr<WdcArchiveDirInnerRequest> request;
    std::shared_ptr<WdcArchiveDirInnerResponse> response;
};
