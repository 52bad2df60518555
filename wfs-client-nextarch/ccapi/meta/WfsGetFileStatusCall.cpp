/*
 * Fetches the status of one path with links followed in full, so a link yields the status of what
 * it points to. The path is resolved once up front for the frame, and the body given to run sends
 * the request, makes sure the status carries a path and converts it to the store-layer form. An
 * answer without a status is an error here.
 */
#include "wfs-client-nextarch/ccapi/meta/WfsGetFileStatusCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/meta/WfsMetaCallFrame.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetFileInfoCall.h"
#include "wfs-common-nextarch/ccapi/WfsFileStatus.h"
#include "wfs-common-nextarch/core/util/WfsUtil.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-store/core/WdoFileStatus.h"
#include "wirax-store/core/WdoPath.h"

void WfsGetFileStatusCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    WfsMetaCallFrame frame(ctx, options);
    if (!frame.ok() || !frame.resolve(options ? options->path : nullptr)) {
        return;
    }
    auto& handle = frame.handle();
    const bool versions = options->versions;
    const bool lsExtend = options->extended;
    const auto bucket = WfsMetaCallFrame::shown(frame.bucket());
    frame.run(result, RESOLVE_SYMLINK_FULL, [&](const std::shared_ptr<std::string>& p) {
        std::shared_ptr<WdoFileStatus> converted;
        const auto where = WfsMetaCallFrame::shown(p) + " from bucket " + bucket;
        // Built ahead because two places need it: a failed send and an answer that lacks a status.
        const auto failure = "Failed to GetFileStatus " + WfsMetaCallFrame::shown(p) + " files from bucket " + bucket;
        auto inner = frame.make<WfsGetFileInfoCall>();
        inner->setPath(p);
        if (!frame.send("GetFileStatus " + where + " versions " + std::to_string(versions) + " lsExtend " +
                            std::to_string(lsExtend),
                        *inner, failure)) {
            return converted;
        }
        auto response = inner->getResponse();
        auto status = response ? response->getFileStatus() : nullptr;
        // The request itself succeeded in this case, so no error has been set by send; without
        // this one the caller would get a null result and an apparent success.
        if (!status) {
            handle->setError(WdoCode::InternalError, "getFileInfo answered without a file status");
            // Called after setError, so the error is already on the handle when the failure is
            // reported.
            frame.fail(failure);
            return converted;
        }
        // A path the service did send is kept; only a null or empty one is filled in.
        if (!status->getPath() || status->getPath()->empty()) {
            // The answer names no entry: it is the body's path, in its canonical form.
            auto again = frame.context()->resolveUri(ctx, p);
            // The path used is p, the one this request was sent for, which may differ from the
            // caller's path once links are followed. If resolving it again gives nothing, p is
            // used as it is.
            status->setPath(again ? again->getPath() : p);
        }
        // The conversion takes the frame's URL, while the entry's path comes from the status, so
        // the path must be settled first.
        converted = WfsUtil::convertWfsFileStatus(frame.url(), status);
        if (converted) {
            frame.succeed("Successfully GetFileStatus " + where + " modifyTime " + std::to_string(converted->mtime) +
                          " size " + std::to_string(converted->size) + " type " + std::to_string(converted->type));
        }
        return converted;
    });
}
