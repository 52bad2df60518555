#include "wfs-client-nextarch/ccapi/meta/WfsGetContentSummaryCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreConfig.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/meta/WfsMetaCallFrame.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetContentSummaryInnerCall.h"
#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-store/core/WdoContentSummary.h"
#include "wirax-store/core/WdoStatus.h"

namespace {

constexpr const char* kServerModeKey = "WDO_GET_CONTENT_SUMMARY_OPTS_SERVER_MODE";

}  // namespace

void WfsGetContentSummaryCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    WfsMetaCallFrame frame(ctx, options);
    if (!frame.ok() || !frame.resolve(options ? options->path : nullptr)) {
        return;
    }
    auto& handle = frame.handle();
    const bool recursive = options->recursive;
    if (!recursive) {
        handle->setError(WdoCode::NotSupported, "non-recursive content summary not supported");
        return;
    }
    bool serverMode = frame.context()->getConfig()->contentSummaryServermodeEnable;
    for (const auto& [key, value] : options->getAll()) {
        if (key == kServerModeKey) {
            // The request's own choice of traversal holds over the store's setting.
            if (value == "true" || value == "false") {
                serverMode = value == "true";
            } else {
                handle->setError(WdoCode::InvalidArgument,
                                 std::make_shared<std::string>(std::string(kServerModeKey) + " is not a boolean"));
                return;
            }
            continue;
        }
        // Values may hold secrets: only the key is shown.
        VLOG(99) << "unknown options " << key;
    }
    const auto& bucket = frame.bucket();
    frame.run(result, RESOLVE_SYMLINK_FULL, [&](const std::shared_ptr<std::string>& p) {
        std::shared_ptr<WdoContentSummary> summary;
        VLOG(3) << "GetContentSummary " << WfsMetaCallFrame::shown(p) << " from bucket "
                << WfsMetaCallFrame::shown(bucket) << " recursive " << recursive << " serverMode " << serverMode;
        CommonTimer timer;
        auto inner = std::make_shared<WfsGetContentSummaryInnerCall>(frame.httpOptions());
        inner->setPath(p);
        inner->setServerMode(serverMode);
        inner->execute(handle);
        if (!handle->isOk()) {
            VLOG(2) << "Failed to GetContentSummary " << WfsMetaCallFrame::shown(p) << " files from bucket "
                    << WfsMetaCallFrame::shown(bucket) << frame.errorTail();
            return summary;
        }
        const auto& response = inner->getResponse();
        summary = std::make_shared<WdoContentSummary>();
        summary->length = response->getLength();
        summary->fileCount = response->getFileCount();
        summary->directoryCount = response->getDirectoryCount();
        summary->quota = response->getQuota();
        summary->spaceConsumed = response->getSpaceConsumed();
        summary->spaceQuota = response->getSpaceQuota();
        VLOG(3) << "Successfully GetContentSummary " << WfsMetaCallFrame::shown(p) << " from bucket "
                << WfsMetaCallFrame::shown(bucket) << " fileSize " << summary->length << " fileCount "
                << summary->fileCount << " directoryCount " << summary->directoryCount << " quota " << summary->quota
                << " spaceQuota " << summary->spaceQuota << " spaceConsumed " << summary->spaceConsumed << " dur "
                << timer.elapsed2();
        return summary;
    });
}
