/*
 * Sends a clear-snapshot request for the path in -tqrUri and turns the outcome into a status.
 * doRun refuses an empty argument before any store is opened, then hands the store to
 * clearSnapshot. That method makes one attempt, and only an UnresolvedPath answer leads on to
 * resolving the links and a second attempt. Each step works on a handle context of its own, so its
 * result is read apart from the others.
 */
#include "wfs-tools-nextarch/wiraxfsck/WfsClearSnapshotCommand.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"
#include "wfs-client-nextarch/core/meta/call/WfsClearSnapshotCall.h"

namespace {
std::shared_ptr<WfsStoreHandleCtx> handleOf(const std::shared_ptr<WfsStoreSystem>& storeSystem) {
    return std::dynamic_pointer_cast<WfsStoreHandleCtx>(storeSystem->createWfsStoreHandleCtx(nullptr));
}

std::shared_ptr<WfsStoreHandleCtx> attempt(const std::shared_ptr<WfsStoreSystem>& storeSystem,
                                           const std::shared_ptr<std::string>& path) {
    auto ctx = handleOf(storeSystem);
    WfsClearSnapshotCall call(storeSystem->getWfsStoreContext()->getWfsHttpOptions(nullptr, false));
    call.setPath(WfsCommandBase::CanonicalizePath(path));
    call.execute(ctx);
    return ctx;
}
}  // namespace

WfsClearSnapshotCommand::WfsClearSnapshotCommand() : WfsCommandBase(0) {}

std::shared_ptr<WfsCommandBase::WordList> WfsClearSnapshotCommand::getOptions() { return makeWordList({}); }

std::shared_ptr<WfsCommandBase::WordList> WfsClearSnapshotCommand::getParams() { return makeWordList({"-tqrUri"}); }

std::shared_ptr<WfsStatus> WfsClearSnapshotCommand::doRun() {
    auto uri = getParam("-tqrUri");
    if (!uri || uri->empty()) {
        return WfsStatus::InvalidArgument("Argument tqrUri is empty.");
    }
    std::shared_ptr<WfsStoreSystem> storeSystem;
    auto status = initFileSystem(uri, storeSystem);
    if (!status->ok()) {
        return status;
    }
    return clearSnapshot(storeSystem, uri);
}

std::shared_ptr<WfsStatus> WfsClearSnapshotCommand::clearSnapshot(const std::shared_ptr<WfsStoreSystem>& storeSystem,
                                                                  const std::shared_ptr<std::string>& path) {
    auto first = attempt(storeSystem, path);
    // A success, a failure without a status record and a failure with another code all end here.
    // The null test must stay ahead of the read of `code`.
    if (first->isOk() || !first->getStatus() || first->getStatus()->code != WdoCode::UnresolvedPath) {
        return first->getWfsStatus();
    }
    // `first` already holds the UnresolvedPath failure, so a new context is needed for isOk()
    // below to speak of the resolution alone.
    auto resolving = handleOf(storeSystem);
    auto resolved = storeSystem->getWfsStoreContext()->resolveSymlink(resolving, path, nullptr, RESOLVE_SYMLINK_FULL);
    if (!resolving->isOk()) {
        return resolving->getWfsStatus();
    }
    // The second answer is final: another UnresolvedPath is returned as it is, with no further
    // round.
    return attempt(storeSystem, resolved)->getWfsStatus();
}
