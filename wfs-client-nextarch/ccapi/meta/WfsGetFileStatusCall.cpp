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
        VLOG(3) << "GetFileStatus " << WfsMetaCallFrame::shown(p) << " from bucket " << bucket << " versions "
                << versions << " lsExtend " << lsExtend;
        const auto started = WfsMetaCallFrame::now();
        auto inner = std::make_shared<WfsGetFileInfoCall>(frame.httpOptions());
        inner->setPath(p);
        inner->execute(handle);
        auto response = handle->isOk() ? inner->getResponse() : nullptr;
        auto status = response ? response->getFileStatus() : nullptr;
        if (!handle->isOk() || !status) {
            if (handle->isOk()) {
                handle->setError(WdoCode::InternalError, "getFileInfo answered without a file status");
            }
            VLOG(2) << "Failed to GetFileStatus " << WfsMetaCallFrame::shown(p) << " files from bucket " << bucket
                    << frame.errorTail();
            return converted;
        }
        if (!status->getPath() || status->getPath()->empty()) {
            // The answer names no entry: it is the body's path, in its canonical form.
            auto again = frame.context()->resolveUri(ctx, p);
            status->setPath(again ? again->getPath() : p);
        }
        converted = WfsUtil::convertWfsFileStatus(frame.url(), status);
        if (converted) {
            VLOG(3) << "Successfully GetFileStatus " << WfsMetaCallFrame::shown(p) << " from bucket " << bucket
                    << " modifyTime " << converted->mtime << " size " << converted->size << " type " << converted->type
                    << " dur " << WfsMetaCallFrame::elapsedSince(started);
        }
        return converted;
    });
}
