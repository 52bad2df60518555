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
    const bool recursive = options->recursive;
    const bool ignoreHidden = options->ignoreHidden;
    const bool withVersions = options->withVersions;
    const bool quiet = options->quiet;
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
        VLOG(3) << "Delete path " << WfsMetaCallFrame::shown(p) << " from bucket " << bucket << " recursive "
                << recursive << " ignoreHidden " << ignoreHidden << " withVersions " << withVersions << " quiet "
                << quiet;
        const auto started = WfsMetaCallFrame::now();
        auto inner = std::make_shared<WfsDeleteInnerCall>(frame.httpOptions());
        inner->setPath(p);
        inner->setRecursive(recursive);
        inner->execute(handle);
        if (!handle->isOk()) {
            VLOG(2) << "Failed to remove " << WfsMetaCallFrame::shown(p) << " from bucket " << bucket
                    << frame.errorTail();
            return false;
        }
        const bool removed = inner->getResult();
        VLOG(3) << "Successfully remove " << WfsMetaCallFrame::shown(p) << " recursive " << recursive
                << " ignoreHidden " << ignoreHidden << " result " << removed << " dur "
                << WfsMetaCallFrame::elapsedSince(started);
        return removed;
    });
}
