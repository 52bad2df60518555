#include "wfs-client-nextarch/ccapi/meta/WfsGetFileLinkStatusCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/meta/WfsMetaCallFrame.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetFileLinkInfoCall.h"
#include "wfs-common-nextarch/ccapi/WfsFileStatus.h"
#include "wfs-common-nextarch/core/util/WfsUtil.h"
#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-store/core/WdoFileStatus.h"

void WfsGetFileLinkStatusCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    WfsMetaCallFrame frame(ctx, options);
    if (!frame.ok() || !frame.resolve(options ? options->path : nullptr)) {
        return;
    }
    auto& handle = frame.handle();
    const bool versions = options->versions;
    const bool lsExtend = options->extended;
    const auto& bucket = frame.bucket();
    frame.run(result, RESOLVE_SYMLINK_PARENT, [&](const std::shared_ptr<std::string>& p) {
        std::shared_ptr<WdoFileStatus> converted;
        VLOG(3) << "GetFileLinkStatus " << WfsMetaCallFrame::shown(p) << " from bucket "
                << WfsMetaCallFrame::shown(bucket) << " versions " << versions << " lsExtend " << lsExtend;
        CommonTimer timer;
        auto inner = std::make_shared<WfsGetFileLinkInfoCall>(frame.httpOptions());
        inner->setPath(p);
        inner->execute(handle);
        if (!handle->isOk()) {
            VLOG(2) << "Failed to GetFileLinkStatus " << WfsMetaCallFrame::shown(p) << " files from bucket "
                    << WfsMetaCallFrame::shown(bucket) << frame.errorTail();
            return converted;
        }
        auto response = inner->getResponse();
        auto status = response ? response->getFileStatus() : nullptr;
        if (status && (!status->getPath() || status->getPath()->empty())) {
            // The answer names no entry: it is the path the caller asked for.
            status->setPath(frame.path());
        }
        converted = WfsUtil::convertWfsFileStatus(frame.url(), status);
        if (converted) {
            VLOG(3) << "Successfully GetFileLinkStatus " << WfsMetaCallFrame::shown(p) << " from bucket "
                    << WfsMetaCallFrame::shown(bucket) << " modifyTime " << converted->mtime << " size "
                    << converted->size << " type " << converted->type << " dur " << timer.elapsed2();
        }
        return converted;
    });
}
