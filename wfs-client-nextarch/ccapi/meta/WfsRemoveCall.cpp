/*
 * Removes one path with a single kind of request. Options that the request cannot carry are turned
 * down before anything is sent; after that, the body given to run sends the delete for the path it
 * receives, and the flag it returns ends up in result.
 */
#include "wfs-client-nextarch/ccapi/meta/WfsRemoveCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/meta/WfsMetaCallFrame.h"
#include "wfs-client-nextarch/core/meta/call/WfsDeleteInnerCall.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"

void WfsRemoveCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    WfsMetaCallFrame frame(ctx, options);
    if (!frame.ok() || !frame.resolve(options ? options->path : nullptr)) {
        return;
    }
    auto& handle = frame.handle();
    // These reads have no null test of their own: they depend on the guard above having returned
    // for null options.
    const bool recursive = options->recursive;
    const bool ignoreHidden = options->ignoreHidden;
    const bool withVersions = options->withVersions;
    const bool quiet = options->quiet;
    // With both flags set, the error speaks of versions only.
    if (withVersions || ignoreHidden) {
        // The namespace's remove carries the path and recursive only: a caller asking for
        // versions or for hidden entries kept would silently get a plain remove.
        handle->setError(WdoCode::NotSupported,
                         withVersions ? "remove with versions is not supported by the file-system store"
                                      : "remove ignoring hidden entries is not supported by the file-system store");
        LOG(WARNING) << WfsMetaCallFrame::shown(handle->getErrMsg());
        return;
    }
    const auto bucket = WfsMetaCallFrame::shown(frame.bucket());
    frame.run(result, RESOLVE_SYMLINK_PARENT, [&](const std::shared_ptr<std::string>& p) {
        auto inner = frame.make<WfsDeleteInnerCall>();
        inner->setPath(p);
        inner->setRecursive(recursive);
        // ignoreHidden and withVersions are 0 in this text, since a true value has returned above;
        // quiet is logged but not put into the request.
        if (!frame.send("Delete path " + WfsMetaCallFrame::shown(p) + " from bucket " + bucket + " recursive " +
                            std::to_string(recursive) + " ignoreHidden " + std::to_string(ignoreHidden) +
                            " withVersions " + std::to_string(withVersions) + " quiet " + std::to_string(quiet),
                        *inner, frame.failedOn("remove", p))) {
            return false;
        }
        // A request that went through can still answer false; that is logged as a success with
        // result 0, and the call returns false without an error set here.
        const bool removed = inner->getResult();
        frame.succeed("Successfully remove " + WfsMetaCallFrame::shown(p) + " recursive " + std::to_string(recursive) +
                      " ignoreHidden " + std::to_string(ignoreHidden) + " result " + std::to_string(removed));
        return removed;
    });
}
