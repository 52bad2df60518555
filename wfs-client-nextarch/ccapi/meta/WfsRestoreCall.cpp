/*
 * Sends a restore request with a number of days and builds the result on this side. The body
 * returns a fresh WdoRestoreResult after a successful attempt and a null pointer after a failed
 * one, so callers can tell the two apart by the pointer.
 */
#include "wfs-client-nextarch/ccapi/meta/WfsRestoreCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/meta/WfsMetaCallFrame.h"
#include "wfs-client-nextarch/core/meta/call/WfsRestoreInnerCall.h"
#include "wirax-store/core/WdoRestoreResult.h"

void WfsRestoreCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    WfsMetaCallFrame frame(ctx, options);
    const auto optionPath = options ? options->path : nullptr;
    if (!frame.ok() || !frame.resolve(optionPath)) {
        return;
    }
    const int32_t days = options->days;
    const std::string detail = WfsMetaCallFrame::shown(optionPath) + " days " + std::to_string(days);
    frame.run(result, RESOLVE_SYMLINK_FULL, [&](const std::shared_ptr<std::string>& p) {
        // Stays null unless the attempt below gives back an inner call.
        std::shared_ptr<WdoRestoreResult> restored;
        if (frame.statusAttempt<WfsRestoreInnerCall>("Restore", detail, p,
                                                     [&](WfsRestoreInnerCall& inner, const auto& path) {
                                                         inner.setPath(path);
                                                         inner.setDays(days);
                                                     })) {
            restored = std::make_shared<WdoRestoreResult>();
            // This is the only field filled in, because nothing is read from the inner call;
            // anything else in the record keeps its default.
            restored->handledByService = true;
        }
        return restored;
    });
}
