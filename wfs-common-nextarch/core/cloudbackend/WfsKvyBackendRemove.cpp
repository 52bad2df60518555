// Remove, removeObject and mkdirs of the object-store adapter. The store's meta table deletes
// and creates paths; removeObject deletes exactly one object through the object table.
#include "wfs-common-nextarch/core/cloudbackend/WfsKvyBackend.h"

#include "wfs-common-nextarch/core/cloudbackend/WfsKvyBackendFrame.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsKvyUrlParser.h"
#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-store/core/WdoDeleteObjectCall.h"
#include "wirax-store/core/WdoFileStatus.h"
#include "wirax-store/core/WdoGetFileStatusCall.h"
#include "wirax-store/core/WdoMetaOperation.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"
#include "wirax-store/core/WdoMkdirCall.h"
#include "wirax-store/core/WdoObjectOperation.h"
#include "wirax-store/core/WdoObjectOptionRecords.h"
#include "wirax-store/core/WdoOperationOptions.h"
#include "wirax-store/core/WdoRemoveCall.h"
#include "wirax-store/core/WdoStatus.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"

// Deletes a path through the store's meta table, so one call can cover a directory as well as a
// single object, as the recursive flag asks. One context follows the request through three steps,
// building the options record, building the call and performing it, and is tested after the
// options, after the call and after the perform. A failure in the first two returns notBuilt
// before anything is sent; a failure in the last becomes an IOError with the store's message.
std::shared_ptr<WfsStatus> WfsKvyBackend::remove(const std::shared_ptr<WfsBeRemoveRequest>& request) {
    VLOG(99) << "Remove path " << WfsKvyBackendFrame::shownUrl(request->path) << " recursive "
             << WfsKvyBackendFrame::flag(request->recursive) << " ignoreHidden "
             << WfsKvyBackendFrame::flag(request->ignoreHidden);
    CommonTimer timer;
    auto ctx = store->createStoreHandleCtx(nullptr);
    auto options = metaOperation->removeOptions(ctx);
    // The record can be missing while the context still reads ok, so both are tested before the
    // record is dereferenced.
    if (!ctx->isOk() || !options) return WfsKvyBackendFrame::notBuilt(ctx);
    options->path = request->path;
    options->recursive = request->recursive;
    options->ignoreHidden = request->ignoreHidden;
    options->withVersions = request->deleteWithVersions;
    // The caller's extra options go into the record before removeCall builds the call from it;
    // merged any later, they would come after the call was made.
    WfsKvyBackendFrame::mergeOptions(request->options, *options);
    auto call = metaOperation->removeCall(ctx, options);
    if (!ctx->isOk() || !call) return WfsKvyBackendFrame::notBuilt(ctx);
    store->perform(ctx, call);
    // The call's own result is not read here: the context alone decides between OK and IOError.
    auto status = ctx->isOk() ? WfsStatus::OK() : WfsStatus::IOError(WfsKvyBackendFrame::message(ctx, kWcomNullText));
    if (!status->ok()) {
        VLOG(1) << "Failed to delete path " << WfsKvyBackendFrame::shownUrl(request->path);
        return status;
    }
    VLOG(99) << "Successfully remove path " << WfsKvyBackendFrame::shownUrl(request->path) << " recursive "
             << WfsKvyBackendFrame::flag(request->recursive) << " ignoreHidden "
             << WfsKvyBackendFrame::flag(request->ignoreHidden) << " time " << timer.elapsed2();
    return status;
}

// Deletes one object in two requests: a status lookup through the meta table, then a delete by
// bucket and key through the object table. The delete is sent only when the lookup succeeded and
// did not find a directory under a plain key. The recursive and ignoreHidden flags appear only in
// the log lines, because a single key is the whole target.
std::shared_ptr<WfsStatus> WfsKvyBackend::removeObject(const std::shared_ptr<WfsBeRemoveRequest>& request) {
    VLOG(99) << "Remove object " << WfsKvyBackendFrame::shownUrl(request->path) << " ignoreHidden "
             << WfsKvyBackendFrame::flag(request->ignoreHidden);
    CommonTimer timer;
    // The delete needs bucket and key apart, so the path is split first. A null path is parsed as
    // an empty text, and a parse failure returns the parser's own status before any request is
    // made.
    WfsKvyUrlParser url(request->path ? *request->path : std::string());
    if (!url.isOk()) return url.status;

    auto ctx = store->createStoreHandleCtx(nullptr);
    auto statusOptions = metaOperation->getFileStatusOptions(ctx);
    if (!ctx->isOk() || !statusOptions) return WfsKvyBackendFrame::notBuilt(ctx);
    statusOptions->path = request->path;
    statusOptions->versions = true;
    WfsKvyBackendFrame::mergeOptions(request->options, *statusOptions);
    auto statusCall = metaOperation->getFileStatusCall(ctx, statusOptions);
    if (!ctx->isOk() || !statusCall) return WfsKvyBackendFrame::notBuilt(ctx);
    store->perform(ctx, statusCall);
    // A failed lookup, whatever its cause, ends the method below with this IOError, so the delete
    // is not attempted for a path whose status could not be read.
    auto found = ctx->isOk() ? WfsStatus::OK() : WfsStatus::IOError(WfsKvyBackendFrame::message(ctx, kWcomNullText));
    // A directory found under a key that names no marker is no object: deleting the key
    // would remove nothing and still report it removed.
    const auto& status = statusCall->result;
    // Type 1 is a directory. With key "a/b" such an answer turns into an error, while "a/b/" names
    // the marker itself and goes on to the delete. The test of found comes first so that the
    // result is looked into only after a successful lookup; a missing result lets the delete
    // proceed.
    if (found->ok() && status && status->type == 1 && !url.objectKey->ends_with('/'))
        found = WfsStatus::IOError("Path " + WfsKvyBackendFrame::shownUrl(request->path) +
                                   " is a directory, not an object");
    if (!found->ok()) {
        VLOG(1) << "Failed to get object status " << WfsKvyBackendFrame::shownUrl(request->path);
        return found;
    }

    // The delete gets a context of its own, so the checks below speak of the delete alone and not
    // of the finished lookup.
    ctx = store->createStoreHandleCtx(nullptr);
    auto options = objectOperation->deleteObjectOptions(ctx);
    if (!ctx->isOk() || !options) return WfsKvyBackendFrame::notBuilt(ctx);
    options->bucket = url.bucket;
    options->key = url.objectKey;
    // The same caller options were merged into the lookup's record above; both requests need them,
    // since each is built from a separate record.
    WfsKvyBackendFrame::mergeOptions(request->options, *options);
    auto call = objectOperation->deleteObjectCall(ctx, options);
    if (!ctx->isOk() || !call) return WfsKvyBackendFrame::notBuilt(ctx);
    store->perform(ctx, call);
    if (!ctx->isOk()) {
        VLOG(1) << "Failed to delete object " << WfsKvyBackendFrame::shownUrl(request->path);
        return WfsStatus::IOError(WfsKvyBackendFrame::message(ctx, kWcomNullText));
    }
    VLOG(99) << "Successfully remove object " << WfsKvyBackendFrame::shownUrl(request->path) << " recursive "
             << WfsKvyBackendFrame::flag(request->recursive) << " ignoreHidden "
             << WfsKvyBackendFrame::flag(request->ignoreHidden) << " time " << timer.elapsed2();
    return WfsStatus::OK();
}

// Creates a directory path through the meta table with the same steps as remove: options, merge,
// call, perform. The path goes to the store as given, without being split into bucket and key.
std::shared_ptr<WfsStatus> WfsKvyBackend::mkdirs(const std::shared_ptr<WfsBeMkdirRequest>& request) {
    VLOG(99) << "Mkdir path " << WfsKvyBackendFrame::shownUrl(request->path);
    CommonTimer timer;
    auto ctx = store->createStoreHandleCtx(nullptr);
    auto options = metaOperation->mkdirOptions(ctx);
    if (!ctx->isOk() || !options) return WfsKvyBackendFrame::notBuilt(ctx);
    options->path = request->path;
    // Set for each request rather than taken from the caller, so missing parents are asked for
    // along with the last directory.
    options->createParent = true;
    WfsKvyBackendFrame::mergeOptions(request->options, *options);
    auto call = metaOperation->mkdirCall(ctx, options);
    if (!ctx->isOk() || !call) return WfsKvyBackendFrame::notBuilt(ctx);
    store->perform(ctx, call);
    // Success needs both an ok context and a result that tests true; a call that ended without one
    // is reported as an IOError too.
    if (!ctx->isOk() || !call->result) return WfsStatus::IOError(WfsKvyBackendFrame::message(ctx, kWcomNullText));
    auto status = WfsStatus::OK();
    VLOG(99) << "Successfully mkdir path " << WfsKvyBackendFrame::shownUrl(request->path) << " time "
             << timer.elapsed2();
    return status;
}
