#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "wirax-cloud/core/object/WdcObjectHttpBaseCall.h"
#include "wirax-cloud/core/object/WdcObjectIdentity.h"
#include "wirax-store/core/WdoStrUtil.h"

class AtomicRenameGuardLockImpl;
class WdcStoreHandleCtx;
class WdoAtomicRenameInfo;

// What one rename or copy of a single path is asked to do. Paths are object keys of the
// bucket ("a/b", no leading "/"); dstPath is rewritten to the final destination.
struct WdcCopyPathInnerRequest {
    using StringPtr = std::shared_ptr<std::string>;

    std::shared_ptr<WdoAtomicRenameInfo> atomicRenameInfo;
    StringPtr srcBucket = std::make_shared<std::string>();
    StringPtr dstBucket = std::make_shared<std::string>();
    StringPtr srcPath = std::make_shared<std::string>();
    StringPtr dstPath = std::make_shared<std::string>();
    // 0: one CopyObject per object of a directory; n > 0: Kvy batch copies of n objects.
    int32_t batchSize = 0;
    int32_t listType = 1;
    // A directory moves by one Kvy prefix link instead of object copies.
    bool prefixMove = false;
    // A single file renamed under the rename lock of its final destination.
    bool atomic = false;
    bool quiet = true;
    // true: rename (the copied sources are deleted afterwards); false: copy.
    bool cleanSrc = true;
    bool cleanSrcVersions = false;
};

// Renames or copies one file or one directory inside one bucket, with the rules of a file
// system:
// - the source must exist (its status lookup's failure stays, 3001 for a missing one);
// - an existing destination directory receives the source under its own name; a
//   destination that exists as a file (4105), as the source itself (4106, 4107) or, after
//   the name is appended, at all (4107) is refused; a missing destination needs a directory
//   as its parent (4102 missing, 4103 a file); a destination whose lookup fails otherwise
//   stops the call with that failure, it is never taken for free;
// - a directory is never copied into itself (4106);
// - a file is one CopyObject that never overwrites, a directory a directory copy (or one
//   Kvy prefix link with prefixMove; 4001 in the S3 dialect); a file's copy whose outcome is
//   unclear (no answer came, a server error, or a refusal of a copy sent more than once, by
//   the retries or by the transport) counts as done when the object at its destination is
//   shown to be this copy (the source's length and its ETag or CRC-64), as a send stored it;
//   otherwise the call fails and names the object there as not this copy, or as not shown to
//   be this copy where nothing could compare them; a directory's copy sent more than once and
//   refused because an object holds the key counts as done in the same way;
// - atomic (files only, 4001 for a directory): the lock of the final destination is taken
//   through the lock service of the rename settings before the copy and held to the end; a
//   lock that is not taken fails the call (its code, 4000 for one that gives none, 3001 for
//   "not found");
// - a rename then deletes exactly the sources it copied and writes the source parent's
//   directory marker when it is absent, so the parent stays a directory; a marker present
//   keeps its meta info. A failed deletion is the call's outcome.
// A copy keeps what it copied before a failure; a rename whose directory copy failed
// removes what it stored, while every source stays, so the destination is as it was and the
// same rename can run again: every copy the store confirmed is deleted; a copy the store
// refused with no earlier send that may have been stored stored nothing and its key is never
// touched (one refused because the key was present holds another writer's object); a copy whose outcome is unclear (a
// server error, a lost answer) is deleted only when the object at its destination has the
// source's length and its ETag or CRC-64, and is otherwise left. A removal answered "no such
// key" counts as done; a copy it could not delete or check, and every object it left below
// the destination, is named in the status. The outcome is the context's status. One
// execution on the caller's thread.
class WdcCopyPathInnerCall : public WdcObjectHttpBaseCall {
public:
    using LockServiceFactory =
        std::function<std::shared_ptr<AtomicRenameGuardLockImpl>(const std::shared_ptr<WdoAtomicRenameInfo>&)>;
    // The name rename locks are taken under.
    static constexpr char kLockName[] = "KVY_RENAME";

    explicit WdcCopyPathInnerCall(std::shared_ptr<WdcObjectHttpOptions> options);
    ~WdcCopyPathInnerCall() override;

    // The bucket of both sides.
    void setBucket(StringPtr bucket);
    void setSrcPath(StringPtr v) { request->srcPath = std::move(v); }
    void setDstPath(StringPtr v) { request->dstPath = std::move(v); }
    void setBatchSize(int32_t v) { request->batchSize = v; }
    void setListType(int32_t v) { request->listType = v; }
    void setPrefixMove(bool v) { request->prefixMove = v; }
    void setAtomic(bool v) { request->atomic = v; }
    void setQuiet(bool v) { request->quiet = v; }
    void setCleanSrc(bool v) { request->cleanSrc = v; }
    void setCleanSrcVersions(bool v) { request->cleanSrcVersions = v; }
    void setAtomicRenameInfo(std::shared_ptr<WdoAtomicRenameInfo> v) { request->atomicRenameInfo = std::move(v); }
    // The lock service of the rename settings; by default the wide-table lock (which holds
    // every lock without a service for settings of type 0).
    void setLockServiceFactory(LockServiceFactory factory) { lockServiceFactory = std::move(factory); }

    void execute(std::shared_ptr<WdcStoreHandleCtx>& ctx);

    const std::shared_ptr<WdcCopyPathInnerRequest>& getRequest() const { return request; }
    // The sources copied, each with its destination (after a failed directory rename, the
    // copies that may be its own and that it could not delete or check).
    const std::shared_ptr<WdoStringPairMap>& getCopied() const { return copied; }

    // What a destination lookup found: a free path (missing, with a directory as its
    // parent), a file or a directory; Failed leaves the reason on ctx (4102 parent missing,
    // 4103 parent a file, or the lookup's own failure other than "not found").
    enum class Destination { Free, File, Directory, Failed };
    static Destination lookUpDestination(std::shared_ptr<WdcStoreHandleCtx>& ctx,
                                         const std::shared_ptr<WdcObjectHttpOptions>& options, const StringPtr& bucket,
                                         int32_t listType, const StringPtr& dst);
    // Whether anything is at path: true when found, false with a cleared ctx when not found;
    // any other failure stays on ctx (and false).
    static bool exists(std::shared_ptr<WdcStoreHandleCtx>& ctx, const std::shared_ptr<WdcObjectHttpOptions>& options,
                       const StringPtr& bucket, int32_t listType, const StringPtr& path);

    // The last name of a key ("a/b/" and "b" give "b").
    static StringPtr lastName(const StringPtr& key);
    // The option clones of a caller whose headers name prefix links: destination-side and
    // source-side requests each carry only their own prefix as the link's destination
    // prefix; null when the header is absent.
    static void prefixLinkClones(const std::shared_ptr<WdcObjectHttpOptions>& options,
                                 std::shared_ptr<WdcObjectHttpOptions>& srcOptions,
                                 std::shared_ptr<WdcObjectHttpOptions>& dstOptions);

private:
    bool checkSource(std::shared_ptr<WdcStoreHandleCtx>& ctx, const StringPtr& src);
    bool checkDestination(std::shared_ptr<WdcStoreHandleCtx>& ctx, const StringPtr& src, StringPtr& dst);
    bool copyFile(std::shared_ptr<WdcStoreHandleCtx>& ctx, const StringPtr& src, const StringPtr& dst);
    bool copyDirectory(std::shared_ptr<WdcStoreHandleCtx>& ctx, const StringPtr& src, const StringPtr& dst);
    void cleanSources(std::shared_ptr<WdcStoreHandleCtx>& ctx, const StringPtr& src);
    // Deletes the destinations of `copied`, each by itself ("no such key" counts as deleted),
    // and those of `unsettled` that are shown to be the copy of their source; `copied` keeps
    // those that may be this call's and are still there, and the status on ctx names each
    // with its failure, and every object of another writer left below the destination.
    void removeCopies(std::shared_ptr<WdcStoreHandleCtx>& ctx);
    void keepParentMarker(std::shared_ptr<WdcStoreHandleCtx>& ctx, const StringPtr& src);

    std::shared_ptr<WdcObjectHttpOptions> sourceOptions() const { return srcOptions ? srcOptions : options; }
    std::shared_ptr<WdcObjectHttpOptions> destinationOptions() const { return dstOptions ? dstOptions : options; }

    std::shared_ptr<WdcCopyPathInnerRequest> request;
    // Option clones of prefix-link buckets: source-side and destination-side requests.
    std::shared_ptr<WdcObjectHttpOptions> srcOptions;
    std::shared_ptr<WdcObjectHttpOptions> dstOptions;
    bool srcIsFolder = false;
    // What the source file was when its status was read, before the copy went out: a copy
    // whose outcome is unclear is compared with that, not with what the source is later.
    WdcObjectPrint srcPrint;
    std::shared_ptr<WdoStringPairMap> copied = std::make_shared<WdoStringPairMap>();
    // After a failed directory copy: the pairs whose copy had an unclear outcome, and the
    // destinations that hold an object not shown to be this call's copy, each with why it is
    // left (refused, with no earlier send that may have been stored, because another object
    // held the key, or refused after a send that may have been stored and not shown to be
    // this copy).
    std::shared_ptr<WdoStringPairMap> unsettled = std::make_shared<WdoStringPairMap>();
    std::vector<std::pair<std::string, std::string>> leftInPlace;
    LockServiceFactory lockServiceFactory;
};
