#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "wirax-cloud/core/object/WdcObjectHttpBaseCall.h"
#include "wirax-store/core/WdoErrorPath.h"
#include "wirax-store/core/WdoStrUtil.h"

class WdcStoreHandleCtx;

using WdcKeyList = std::vector<std::shared_ptr<std::string>>;
using WdcErrorPathList = std::vector<std::shared_ptr<WdoErrorPath>>;

// The storage-class rules of restore and unarchive. Only the Kvy dialect names archive
// classes these rules know: an S3 store is refused before anything is sent, rather than
// every object of it being skipped after a listing.
struct WdcStorageClassRules {
    // Kvy class ranks, warm to cold: Standard 0, IA 1, Archive 2, ColdArchive 3,
    // DeepColdArchive 4; any other, empty or absent name ranks as Standard does.
    static int rank(const std::shared_ptr<std::string>& name);
    // The restore tiers a restore may name; empty asks for the store's default.
    static bool knownTier(const std::shared_ptr<std::string>& tier);
    // Why an object may not move from `current` to `target` with this restore state: 4001
    // when the target is not strictly warmer, 4000 when an archived object is not restored;
    // null when the move is allowed.
    static std::shared_ptr<WdoErrorPath> unarchiveRefusal(const std::shared_ptr<std::string>& key,
                                                          const std::shared_ptr<std::string>& current,
                                                          const std::shared_ptr<std::string>& target,
                                                          int restoreStatus);
    // Sets 4001 on ctx and returns true when the options speak the S3 dialect.
    static bool refuseS3(const WdcObjectHttpOptions& options, std::shared_ptr<WdcStoreHandleCtx>& ctx,
                         const char* operation);
};

class WdcRestoreDirInnerResponse {
public:
    virtual ~WdcRestoreDirInnerResponse() = default;
    const std::shared_ptr<WdcKeyList>& getRestoreResultList() const { return restoreResultList; }
    void setRestoreResultList(std::shared_ptr<WdcKeyList> v) { restoreResultList = std::move(v); }
    const std::shared_ptr<WdcErrorPathList>& getSkipResultList() const { return skipResultList; }
    void setSkipResultList(std::shared_ptr<WdcErrorPathList> v) { skipResultList = std::move(v); }

private:
    std::shared_ptr<WdcKeyList> restoreResultList = std::make_shared<WdcKeyList>();
    std::shared_ptr<WdcErrorPathList> skipResultList = std::make_shared<WdcErrorPathList>();
};

// Restores every archived object below a directory (the whole bucket for an empty path):
// the prefix is listed flat, 100 keys a page, and every object in an archive class whose
// restore has not started gets a RestoreObject, all side by side once the listing is
// complete ("Archive" objects without a tier, the colder classes with the request's). An
// object in another class is skipped with 4001, one whose restore started with 4000; the
// skips are no failure. A failed page ends the call with its status before any restore.
// Failed restores do not stop the others: each failed key leaves the restored list for the
// skipped one, with the store's code and message, and the handle ends with the first by key. Refused
// before anything is sent: the S3 dialect, days below 1, an unknown tier, a call object that
// already ran (1002 "restore request size mismatch").
class WdcRestoreDirInnerCall : public WdcObjectHttpBaseCall {
public:
    static constexpr int32_t kPageSize = 100;

    explicit WdcRestoreDirInnerCall(std::shared_ptr<WdcObjectHttpOptions> options);

    void setBucket(StringPtr v) { bucket = std::move(v); }
    // The directory's key; "/" is appended in place when missing.
    void setPath(StringPtr v) { path = std::move(v); }
    const StringPtr& getPath() const { return path; }
    void setDays(int32_t v) { days = v; }
    void setTier(StringPtr v) { tier = std::move(v); }
    void setListType(int32_t v) { listType = v; }

    void execute(std::shared_ptr<WdcStoreHandleCtx>& ctx);
    const std::shared_ptr<WdcRestoreDirInnerResponse>& getResponse() const { return response; }

private:
    StringPtr bucket;
    StringPtr path;
    int32_t days = 1;
    StringPtr tier = std::make_shared<std::string>();
    int32_t listType = 1;
    std::shared_ptr<WdcRestoreDirInnerResponse> response = std::make_shared<WdcRestoreDirInnerResponse>();
};

class WdcUnarchiveDirInnerResponse {
public:
    virtual ~WdcUnarchiveDirInnerResponse() = default;
    const std::shared_ptr<WdcKeyList>& getUnarchiveResultList() const { return unarchiveResultList; }
    void setUnarchiveResultList(std::shared_ptr<WdcKeyList> v) { unarchiveResultList = std::move(v); }
    const std::shared_ptr<WdcErrorPathList>& getSkipResultList() const { return skipResultList; }
    void setSkipResultList(std::shared_ptr<WdcErrorPathList> v) { skipResultList = std::move(v); }

private:
    std::shared_ptr<WdcKeyList> unarchiveResultList = std::make_shared<WdcKeyList>();
    std::shared_ptr<WdcErrorPathList> skipResultList = std::make_shared<WdcErrorPathList>();
};

// Moves every object below a directory to a warmer storage class: the prefix is listed flat,
// 100 keys a page, and every object the class rule allows is copied onto itself with the
// target class (its metadata kept, the copy conditional on the listed ETag), side by side once
// the listing is complete. Refused objects are skipped with 4001 or 4000 and are no failure;
// failed copies do not stop the others: each failed key leaves the moved list for the skipped
// one, with the store's code and message, and the handle ends with the first by key. A failed
// page ends the call before any copy. The S3 dialect is refused before anything is sent.
class WdcUnarchiveDirInnerCall : public WdcObjectHttpBaseCall {
public:
    static constexpr int32_t kPageSize = 100;

    explicit WdcUnarchiveDirInnerCall(std::shared_ptr<WdcObjectHttpOptions> options);

    void setBucket(StringPtr v) { bucket = std::move(v); }
    void setPath(StringPtr v) { path = std::move(v); }
    const StringPtr& getPath() const { return path; }
    void setStorageClass(StringPtr v) { storageClass = std::move(v); }
    void setListType(int32_t v) { listType = v; }

    void execute(std::shared_ptr<WdcStoreHandleCtx>& ctx);
    const std::shared_ptr<WdcUnarchiveDirInnerResponse>& getResponse() const { return response; }

private:
    StringPtr bucket;
    StringPtr path;
    StringPtr storageClass;
    int32_t listType = 1;
    std::shared_ptr<WdcUnarchiveDirInnerResponse> response = std::make_shared<WdcUnarchiveDirInnerResponse>();
};

class WdcUnarchiveFileInnerResponse {
public:
    virtual ~WdcUnarchiveFileInnerResponse() = default;
    const std::shared_ptr<std::string>& getUnarchiveResult() const { return unarchiveResult; }
    void setUnarchiveResult(std::shared_ptr<std::string> v) { unarchiveResult = std::move(v); }
    const std::shared_ptr<WdoErrorPath>& getSkipResult() const { return skipResult; }
    void setSkipResult(std::shared_ptr<WdoErrorPath> v) { skipResult = std::move(v); }

private:
    std::shared_ptr<std::string> unarchiveResult = std::make_shared<std::string>();
    std::shared_ptr<WdoErrorPath> skipResult = std::make_shared<WdoErrorPath>();
};

// Moves one object to a warmer storage class: a HEAD reads its class and restore state, the
// class rule decides, and an allowed object is copied onto itself with the target class (its
// metadata kept, the copy conditional on the HEAD's ETag). The response names the key when
// the move was allowed (the copy's failure, if any, is on the handle), else the refusal, which
// is also the handle's status. A failed HEAD leaves its status and the response untouched.
// The S3 dialect is refused before anything is sent.
class WdcUnarchiveFileInnerCall : public WdcObjectHttpBaseCall {
public:
    explicit WdcUnarchiveFileInnerCall(std::shared_ptr<WdcObjectHttpOptions> options);

    void setBucket(StringPtr v) { bucket = std::move(v); }
    void setPath(StringPtr v) { path = std::move(v); }
    void setStorageClass(StringPtr v) { storageClass = std::move(v); }

    void execute(std::shared_ptr<WdcStoreHandleCtx>& ctx);
    const std::shared_ptr<WdcUnarchiveFileInnerResponse>& getResponse() const { return response; }

private:
    StringPtr bucket;
    StringPtr path;
    StringPtr storageClass;
    std::shared_ptr<WdcUnarchiveFileInnerResponse> response = std::make_shared<WdcUnarchiveFileInnerResponse>();
};

// Puts one tag set on every object below a directory (directory markers excepted): the
// prefix is listed flat, 100 keys a page, then one PutObjectTagging per object side by side.
// Pairs with an empty key or value are dropped; keys and values travel encoded, exactly as
// for a single object. A failed page ends the call before any tagging; failed taggings do
// not stop the others and the handle ends with the first by key. Object tagging is a Kvy
// request: the S3 dialect is refused before anything is sent.
class WdcPutDirTaggingInnerCall : public WdcObjectHttpBaseCall {
public:
    static constexpr int32_t kPageSize = 100;

    explicit WdcPutDirTaggingInnerCall(std::shared_ptr<WdcObjectHttpOptions> options);

    void setBucket(StringPtr v) { bucket = std::move(v); }
    void setObject(StringPtr v) { path = std::move(v); }
    const StringPtr& getPath() const { return path; }
    void setListType(int32_t v) { listType = v; }
    // Merges the pairs with a key and a value into the call's own map; of equal keys the
    // first stays.
    void setTagPair(const std::shared_ptr<WdoStringPairMap>& pairs);
    const std::shared_ptr<WdoStringPairMap>& getTagPair() const { return tags; }

    void execute(std::shared_ptr<WdcStoreHandleCtx>& ctx);

private:
    StringPtr bucket;
    StringPtr path;
    int32_t listType = 1;
    std::shared_ptr<WdoStringPairMap> tags = std::make_shared<WdoStringPairMap>();
};
