/*
 * Fetches the totals below one path. After the path is resolved, non-recursive requests are
 * refused and the traversal mode is settled: the store's setting is the default and a request
 * option may replace it. The body given to run then sends the request with that mode and copies
 * the answer into a new summary. All option checks come before run, so a bad option never reaches
 * the service.
 */
#include "wfs-client-nextarch/ccapi/meta/WfsGetContentSummaryCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreConfig.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/meta/WfsMetaCallFrame.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetContentSummaryInnerCall.h"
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
    // The refusal is explicit, so a caller who asked for one level does not receive recursive
    // totals by mistake.
    if (!recursive) {
        handle->setError(WdoCode::NotSupported, "non-recursive content summary not supported");
        return;
    }
    // Starting value, used when the request does not carry the server mode key.
    bool serverMode = frame.context()->getConfig()->contentSummaryServermodeEnable;
    // The loop goes over all options so that unknown keys can be logged; they do not fail the
    // call.
    for (const auto& [key, value] : options->getAll()) {
        if (key == kServerModeKey) {
            // The request's own choice of traversal holds over the store's setting.
            if (value == "true" || value == "false") {
                // Only the exact texts count: "true" gives true and "false" gives false, while
                // "TRUE" or "1" ends in the InvalidArgument error below.
                serverMode = value == "true";
            } else {
                handle->setError(WdoCode::InvalidArgument,
                                 std::make_shared<std::string>(std::string(kServerModeKey) + " is not a boolean"));
                // Returning here drops the whole request instead of falling back to the store's
                // setting, so a mistyped choice is noticed.
                return;
            }
            continue;
        }
        // Values may hold secrets: only the key is shown.
        VLOG(99) << "unknown options " << key;
    }
    const auto& bucket = frame.bucket();
    // The mode is captured by reference and is final by now. The body works on the path run gives
    // it, which is also the one shown in its messages.
    frame.run(result, RESOLVE_SYMLINK_FULL, [&](const std::shared_ptr<std::string>& p) {
        std::shared_ptr<WdoContentSummary> summary;
        const auto where = WfsMetaCallFrame::shown(p) + " from bucket " + WfsMetaCallFrame::shown(bucket);
        auto inner = frame.make<WfsGetContentSummaryInnerCall>();
        inner->setPath(p);
        // This flag carries the choice to the inner call; to_string prints it as 1 or 0 in the
        // message below.
        inner->setServerMode(serverMode);
        if (!frame.send("GetContentSummary " + where + " recursive " + std::to_string(recursive) + " serverMode " +
                            std::to_string(serverMode),
                        *inner,
                        "Failed to GetContentSummary " + WfsMetaCallFrame::shown(p) + " files from bucket " +
                            WfsMetaCallFrame::shown(bucket))) {
            // The summary is still null here, so a failed request yields no totals rather than a
            // summary full of zeros.
            return summary;
        }
        const auto& response = inner->getResponse();
        // Created only after a successful send, then filled field by field from the response.
        summary = std::make_shared<WdoContentSummary>();
        summary->length = response->getLength();
        summary->fileCount = response->getFileCount();
        summary->directoryCount = response->getDirectoryCount();
        summary->quota = response->getQuota();
        summary->spaceConsumed = response->getSpaceConsumed();
        summary->spaceQuota = response->getSpaceQuota();
        frame.succeed("Successfully GetContentSummary " + where + " fileSize " + std::to_string(summary->length) +
                      " fileCount " + std::to_string(summary->fileCount) + " directoryCount " +
                      std::to_string(summary->directoryCount) + " quota " + std::to_string(summary->quota) +
                      " spaceQuota " + std::to_string(summary->spaceQuota) + " spaceConsumed " +
                      std::to_string(summary->spaceConsumed));
        return summary;
    });
}
