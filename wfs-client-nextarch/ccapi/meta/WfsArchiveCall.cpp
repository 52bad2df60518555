/*
 * Sends an archive request for a path and a storage class through WfsMetaCallFrame. The frame is
 * checked and resolves the path first; run then calls the lambda with the path to send, and the
 * lambda turns the outcome into the result object.
 */
#include "wfs-client-nextarch/ccapi/meta/WfsArchiveCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/meta/WfsMetaCallFrame.h"
#include "wfs-client-nextarch/core/meta/call/WfsArchiveInnerCall.h"
#include "wirax-store/core/WdoArchiveResult.h"

void WfsArchiveCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    WfsMetaCallFrame frame(ctx, options);
    const auto optionPath = options ? options->path : nullptr;
    if (!frame.ok() || !frame.resolve(optionPath)) {
        return;
    }
    const int8_t storageClass = options->storageClass;
    const std::string detail =
        WfsMetaCallFrame::shown(optionPath) + " storageClass " + std::to_string(static_cast<int>(storageClass));
    frame.run(result, RESOLVE_SYMLINK_FULL, [&](const std::shared_ptr<std::string>& p) {
        std::shared_ptr<WdoArchiveResult> archived;
        const bool ok =
            nullptr != frame.statusAttempt<WfsArchiveInnerCall>("Archive", detail, p, [&](auto& inner, const auto& p) {
                inner.setPath(p);
                inner.setStorageClass(storageClass);
            });
        // A failed attempt returns null rather than an object with the flag unset, so a non-null
        // value here always stands for a request that succeeded.
        if (ok) {
            archived = std::make_shared<WdoArchiveResult>();
            archived->handledByService = true;
        }
        return archived;
    });
}
