#pragma once

#include <memory>
#include <string>

#include "coroutine/fluxcoro/Lazy.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsBeAbortUploadRequest.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsBeCompleteUploadRequest.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsBeCopyPartRequest.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsBeCopyRequest.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsBeGetStatusRequest.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsBeHeadObjectRequest.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsBeInitUploadRequest.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsBeListPrefixRequest.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsBeListRequest.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsBeMkdirRequest.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsBeMultiPartCopyRequest.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsBeOpenRequest.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsBePutRequest.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsBeReadRequest.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsBeRemoveRequest.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsBeRenameRequest.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsBeRestoreRequest.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsBeUploadPartRequest.h"

class WdcStoreConfig;
class WdoIOOperation;
class WdoMetaOperation;
class WdoObjectOperation;
struct WdoFileStatus;
class WdoGetFileStatusCall;
class WdoHeadObjectCall;
class WdoRestoreObjectCall;
class CommonTimer;
class WdoStore;
class WdoStoreContext;
class WdoStoreHandleCtx;

// The block store's one narrow door to the object store holding the data bucket. init opens
// the store of the configuration for the backend URI and takes its object, meta and IO
// tables; every operation then turns one request record into one store call. Failures come
// back as new statuses: 23000 a URL that does not parse, 30004 a call that cannot be built,
// 30005 a call the store refused, with the store's message unchanged. Read-only after init:
// operations may run on any thread at once, each with its own handle context.
class WfsKvyBackend {
public:
    explicit WfsKvyBackend(std::shared_ptr<WdcStoreConfig> config);
    virtual ~WfsKvyBackend() = default;

    // Once, before any operation. Failures are 30002.
    std::shared_ptr<WfsStatus> init(const std::shared_ptr<std::string>& backendUri);

    virtual std::shared_ptr<WfsStatus> getStatus(const std::shared_ptr<WfsBeGetStatusRequest>& request);
    // getStatus as a task that runs nothing until it is awaited, its requests awaited rather
    // than waited for; the adapter must outlive it.
    virtual fluxcoro::coro::Lazy<std::shared_ptr<WfsStatus>> asyncGetStatus(
        std::shared_ptr<WfsBeGetStatusRequest> request);
    virtual std::shared_ptr<WfsStatus> list(const std::shared_ptr<WfsBeListRequest>& request);
    virtual std::shared_ptr<WfsStatus> listPrefix(const std::shared_ptr<WfsBeListPrefixRequest>& request);
    virtual std::shared_ptr<WfsStatus> headObject(const std::shared_ptr<WfsBeHeadObjectRequest>& request);

    // Remove and mkdirs.
    // A path: one object, or a directory with everything under it when `recursive` (a
    // non-empty directory is refused otherwise); the bucket root is never deleted.
    virtual std::shared_ptr<WfsStatus> remove(const std::shared_ptr<WfsBeRemoveRequest>& request);
    // Exactly one object, after making sure it exists: nothing is sent to delete a missing one.
    virtual std::shared_ptr<WfsStatus> removeObject(const std::shared_ptr<WfsBeRemoveRequest>& request);
    // A directory with its missing parents; refused when the path or a parent is an object.
    virtual std::shared_ptr<WfsStatus> mkdirs(const std::shared_ptr<WfsBeMkdirRequest>& request);

    // Reads and restore.
    // One restore request; the caller decides from the object's status whether to ask.
    // A restore already running, an object in no archive class or a store of another
    // dialect come back as 30005 with the store's message.
    virtual std::shared_ptr<WfsStatus> restoreObject(const std::shared_ptr<WfsBeRestoreRequest>& request);
    // restoreObject as a task, like asyncGetStatus.
    virtual fluxcoro::coro::Lazy<std::shared_ptr<WfsStatus>> asyncRestoreObject(
        std::shared_ptr<WfsBeRestoreRequest> request);
    // A stream over the request's object, set up but not yet read: a missing object shows
    // on the first read. Returns the stream's set-up status.
    virtual std::shared_ptr<WfsStatus> open(const std::shared_ptr<WfsBeOpenRequest>& request);
    // One GetObject of the range; a body of any other length is a failure (30005).
    virtual std::shared_ptr<WfsStatus> read(const std::shared_ptr<WfsBeReadRequest>& request);
    // read as a task that runs nothing until it is awaited; the adapter must outlive it.
    virtual fluxcoro::coro::Lazy<std::shared_ptr<WfsStatus>> asyncRead(std::shared_ptr<WfsBeReadRequest> request);

    // Copies.
    // One server-side copy of an object; the destination is replaced when it exists, so an
    // object copied onto itself with a storage class is rewritten in that class.
    virtual std::shared_ptr<WfsStatus> copyFile(const std::shared_ptr<WfsBeCopyRequest>& request);
    // Everything under a path to another path of the same bucket, never over an existing object.
    virtual std::shared_ptr<WfsStatus> copyDir(const std::shared_ptr<WfsBeCopyRequest>& request);

    // Writes and multipart uploads.
    // One put of a whole object. A body that does not match its request (a length below
    // zero, no bytes for a non-zero length, an empty local file name, an offset below zero)
    // is refused with 30004 and nothing is sent; a local file that is no regular file, or
    // that holds fewer bytes than the range, fails in the store (30005).
    virtual std::shared_ptr<WfsStatus> put(const std::shared_ptr<WfsBePutRequest>& request);
    virtual std::shared_ptr<WfsStatus> initUpload(const std::shared_ptr<WfsBeInitUploadRequest>& request);
    // Runs asyncUploadPart to its end on the calling thread.
    virtual std::shared_ptr<WfsStatus> uploadPart(const std::shared_ptr<WfsBeUploadPartRequest>& request);
    // Lazy: nothing is checked or sent until the task is awaited; the adapter must outlive
    // the task. A part whose length exceeds its data, or with neither data nor local file,
    // is refused with 30004.
    virtual fluxcoro::coro::Lazy<std::shared_ptr<WfsStatus>> asyncUploadPart(
        std::shared_ptr<WfsBeUploadPartRequest> request);
    virtual std::shared_ptr<WfsStatus> completeUpload(const std::shared_ptr<WfsBeCompleteUploadRequest>& request);
    virtual std::shared_ptr<WfsStatus> abortUpload(const std::shared_ptr<WfsBeAbortUploadRequest>& request);

    // Multipart copy.
    // Copies the source into the destination part by part (one part answered before the
    // next is sent), checks the store's part list against the parts copied, then completes.
    // Every failure after the upload was opened (a part, a listing page, the check, the
    // completion) aborts the upload with the request's options. A check failure is 3005.
    // A size below 0 or a part size not above 0 is refused with 30004 before anything is sent.
    virtual std::shared_ptr<WfsStatus> multiPartCopyFile(const std::shared_ptr<WfsBeMultiPartCopyRequest>& request);
    virtual std::shared_ptr<WfsStatus> copyPart(const std::shared_ptr<WfsBeCopyPartRequest>& request);

    // Rename under the guard lock.
    // Renames through the store's meta table; with a lockImpl it holds the lock
    // "KVY_RENAME" keyed by the destination for the whole operation (a lock not obtained
    // is returned with its rendered text, and nothing is renamed). With
    // deleteSrcParentMarker the source parent's marker object is deleted afterwards; a
    // failed deletion is only logged.
    virtual std::shared_ptr<WfsStatus> rename(const std::shared_ptr<WfsBeRenameRequest>& request);

    const std::shared_ptr<std::string>& getBucket() const { return bucket; }
    const std::shared_ptr<std::string>& getEndpoint() const { return endpoint; }
    const std::shared_ptr<std::string>& getDataDir() const { return dataDir; }

    // The name of a store-layer storage-class code; empty (present) for codes it does not know.
    static std::shared_ptr<std::string> storageClassName(int32_t code);
    // The known class a store's class text names, compared over the whole text without
    // regard to case ("archive" is "Archive"); empty (present) for any other text or none.
    static std::shared_ptr<std::string> storageClassName(const std::shared_ptr<std::string>& name);

    // Null when the entry's class was read; otherwise the failure that a line printing or
    // deciding on the class reports instead, naming the object and why its class is unknown.
    static std::shared_ptr<WfsStatus> unreadClass(const WfsKvyFileStatus& status);
    // What a command that must act on the object's class says of a class the store named that
    // is none of those the tool knows: the class as named (bounded, as the store's text) and
    // the object.
    static std::string unknownClassMessage(const WfsKvyFileStatus& status);

private:
    std::shared_ptr<WdoStore> store;
    std::shared_ptr<WdoStoreContext> storeContext;
    std::shared_ptr<WdcStoreConfig> config;
    std::shared_ptr<WdoObjectOperation> objectOperation;
    std::shared_ptr<WdoMetaOperation> metaOperation;
    std::shared_ptr<WdoIOOperation> ioOperation;
    std::shared_ptr<std::string> bucket;
    std::shared_ptr<std::string> endpoint;
    std::shared_ptr<std::string> dataDir;

    // The restore call of a request into `call`; the refusal when it cannot be made.
    std::shared_ptr<WfsStatus> restoreCall(const std::shared_ptr<WdoStoreHandleCtx>& ctx,
                                           const WfsBeRestoreRequest& request,
                                           std::shared_ptr<WdoRestoreObjectCall>& call);
    // The outcome of a restore call that ran.
    static std::shared_ptr<WfsStatus> restored(const std::shared_ptr<WdoStoreHandleCtx>& ctx,
                                               const WfsBeRestoreRequest& request, CommonTimer& timer);
    // The status call of a request, or null with the reason on ctx.
    std::shared_ptr<WdoGetFileStatusCall> statusCall(const std::shared_ptr<WdoStoreHandleCtx>& ctx,
                                                     const WfsBeGetStatusRequest& request);
    // The request's status from what the store found; true when its class is one the store
    // layer does not name, which only the object's own header can tell.
    static bool fillStatus(const WfsBeGetStatusRequest& request, const WdoFileStatus& found);
    // The known class name of the object at path from the store layer's code, or from the
    // object's own header when the code names none; a header naming no known class is
    // kept in `unknown` as the store gave it. A header that cannot be read leaves the name
    // empty and its error in `failure` (null otherwise).
    std::shared_ptr<std::string> classOfObject(const std::shared_ptr<std::string>& path,
                                               const std::shared_ptr<WdoOperationOptions>& options, int32_t code,
                                               std::shared_ptr<std::string>& unknown,
                                               std::shared_ptr<std::string>& failure);
    // classOfObject with the HEAD awaited: no call of a coroutine blocks on its event loop.
    fluxcoro::coro::Lazy<std::shared_ptr<std::string>> asyncClassOfObject(std::shared_ptr<std::string> path,
                                                                          std::shared_ptr<WdoOperationOptions> options,
                                                                          int32_t code,
                                                                          std::shared_ptr<std::string>& unknown,
                                                                          std::shared_ptr<std::string>& failure);
    static std::shared_ptr<WfsBeHeadObjectRequest> classHead(const std::shared_ptr<std::string>& path,
                                                             const std::shared_ptr<WdoOperationOptions>& options);
    // The known class a HEAD of the object named (see classOfObject).
    static std::shared_ptr<std::string> classOfHead(const WfsBeHeadObjectRequest& head,
                                                    const std::shared_ptr<WfsStatus>& headed,
                                                    std::shared_ptr<std::string>& unknown,
                                                    std::shared_ptr<std::string>& failure);
    // headObject with the request awaited.
    fluxcoro::coro::Lazy<std::shared_ptr<WfsStatus>> asyncHeadObject(std::shared_ptr<WfsBeHeadObjectRequest> request);
    // The HEAD call of the request's path, or null with the outcome in `outcome` (a URL that
    // does not parse, the bucket root, a call that cannot be built).
    std::shared_ptr<WdoHeadObjectCall> headCall(WfsBeHeadObjectRequest& request,
                                                const std::shared_ptr<WdoStoreHandleCtx>& ctx,
                                                std::shared_ptr<WfsStatus>& outcome);
    // The request's file status from a HEAD that ran.
    static std::shared_ptr<WfsStatus> headed(WfsBeHeadObjectRequest& request,
                                             const std::shared_ptr<WdoStoreHandleCtx>& ctx,
                                             const WdoHeadObjectCall& call, const CommonTimer& timer);
};
