// Rename of the object-store adapter, optionally under a lock the caller supplies.
#include "wfs-common-nextarch/core/cloudbackend/WfsKvyBackend.h"

#include <optional>

#include "wirax-base/core/Spd2GlogLogMessage.h"

#include "wfs-common-nextarch/core/cloudbackend/WfsKvyBackendFrame.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsKvyUrlParser.h"
#include "wfs-common-nextarch/core/util/WfsObjUtils.h"
#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-cloud/core/meta/AtomicRenameGuardLock.h"
#include "wirax-store/core/WdoDeleteObjectCall.h"
#include "wirax-store/core/WdoMetaOperation.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"
#include "wirax-store/core/WdoObjectOperation.h"
#include "wirax-store/core/WdoObjectOptionRecords.h"
#include "wirax-store/core/WdoOperationOptions.h"
#include "wirax-store/core/WdoRenameCall.h"
#include "wirax-store/core/WdoStore.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"

namespace {
// Names the kind of lock handed to the guard in rename, next to the destination path. Whoever must
// exclude these renames has to use the same text, so changing it separates old and new holders.
const char kRenameLockName[] = "KVY_RENAME";
}  // namespace

// Asks the store's meta table to rename, then deletes the marker object of the source's parent if
// the request wants that. Exclusion comes either from the caller's lock, taken here before the
// store is asked, or from the store through the atomic option. A refused lock or a failed rename
// returns before the marker is touched.
std::shared_ptr<WfsStatus> WfsKvyBackend::rename(const std::shared_ptr<WfsBeRenameRequest>& request) {
    VLOG(99) << "Rename path " << WfsKvyBackendFrame::shownUrl(request->path) << " to "
             << WfsKvyBackendFrame::shownUrl(request->dstPath);
    CommonTimer timer;
    auto ctx = store->createStoreHandleCtx(nullptr);
    auto options = metaOperation->renameOptions(ctx);
    if (!ctx->isOk() || !options) return WfsKvyBackendFrame::notBuilt(ctx);
    // The source path fills both path and srcPath of the record; change the two together.
    options->path = request->path;
    options->srcPath = request->path;
    options->dstPath = request->dstPath;
    options->appendName = request->appendName;
    options->ignoreHidden = request->ignoreHidden;
    options->batchSize = request->batchSize;
    options->prefixMove = request->prefixMove;

    // Held until this function returns, on success and failure alike.
    std::optional<AtomicRenameGuardLock> guard;
    if (request->lockImpl) {
        // The guard is built in place inside the optional, so without a caller's lock none is
        // constructed and nothing is released at the end. It is keyed by the destination, not the
        // source.
        guard.emplace(request->lockImpl, std::make_shared<std::string>(kRenameLockName), request->dstPath);
        if (!guard->isLocked()) {
            // The refusal keeps the lock's own code and text instead of becoming a plain IOError,
            // so the caller can tell a lock refusal from a store failure.
            const auto& refused = guard->getStatus();
            return std::make_shared<WfsStatus>(static_cast<int>(refused->getCode()), refused->toString());
        }
    } else {
        // The atomic wish is passed on only when no lock was supplied; under a lock the record
        // keeps the value it was created with.
        options->atomic = request->atomic;
    }

    WfsKvyBackendFrame::mergeOptions(request->options, *options);
    auto call = metaOperation->renameCall(ctx, options);
    if (!ctx->isOk() || !call) return WfsKvyBackendFrame::notBuilt(ctx);
    store->perform(ctx, call);
    if (!ctx->isOk()) return WfsStatus::IOError(WfsKvyBackendFrame::message(ctx, kWcomNullText));

    // Reached only after the store has renamed, and still under the guard if there is one. The
    // marker belongs to the parent of the source, so the source path is parsed for its bucket and
    // key.
    if (request->deleteSrcParentMarker) {
        WfsKvyUrlParser url(request->path ? *request->path : std::string());
        if (!url.isOk()) return url.status;
        auto parent =
            WfsObjUtils::maybeAddTrailingSlash(WfsObjUtils::pathToKvyPath(WfsObjUtils::getParent(url.objectKey)));
        // An empty parent key means there is no marker to name, so no delete is built for it.
        if (!parent->empty()) {
            auto markerCtx = store->createStoreHandleCtx(nullptr);
            auto marker = objectOperation->deleteObjectOptions(markerCtx);
            if (!markerCtx->isOk() || !marker)
                return WfsStatus::InvalidArgument(WfsKvyBackendFrame::message(markerCtx, ""));
            marker->bucket = url.bucket;
            marker->key = parent;
            WfsKvyBackendFrame::mergeOptions(request->options, *marker);
            auto deletion = objectOperation->deleteObjectCall(markerCtx, marker);
            if (!markerCtx->isOk() || !deletion)
                return WfsStatus::InvalidArgument(WfsKvyBackendFrame::message(markerCtx, ""));
            store->perform(markerCtx, deletion);
            // A failed marker delete is only logged: the rename itself is done, and the method
            // still returns OK.
            if (!markerCtx->isOk()) VLOG(1) << "Failed to delete parent obj " << *parent;
        }
    }
    VLOG(99) << "Successfully rename path " << WfsKvyBackendFrame::shownUrl(request->path) << " to "
             << WfsKvyBackendFrame::shownUrl(request->dstPath) << " time " << timer.elapsed2();
    return WfsStatus::OK();
}
