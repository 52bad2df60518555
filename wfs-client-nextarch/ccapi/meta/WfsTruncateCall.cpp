/*
 * Cuts a file to a given size, following links so that the target is the one changed. The path is
 * copied for the attempt, and the result needs both an inner call and a true answer from it.
 */
#include "wfs-client-nextarch/ccapi/meta/WfsTruncateCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/meta/WfsMetaCallFrame.h"
#include "wfs-client-nextarch/core/meta/call/WfsTruncateFileCall.h"

void WfsTruncateCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    WfsMetaCallFrame frame(ctx, options);
    const auto optionPath = options ? options->path : nullptr;
    if (!frame.ok() || !frame.resolve(optionPath)) {
        return;
    }
    // The size is passed on as given, with no test here for negative values.
    const int64_t size = options->size;
    const std::string detail = WfsMetaCallFrame::shown(optionPath) + " size " + std::to_string(size);
    frame.run(result, RESOLVE_SYMLINK_FULL, [&](const std::shared_ptr<std::string>& resolved) {
        // The request carries the store's client name from the HTTP options.
        auto inner =
            frame.statusAttempt<WfsTruncateFileCall>("Truncate", detail, std::make_shared<std::string>(*resolved),
                                                     [&](WfsTruncateFileCall& call, const auto& p) {
                                                         call.setPath(p);
                                                         call.setSize(size);
                                                     });
        // An attempt can succeed and still make this false, since getTruncateResult is a separate
        // answer.
        return inner && inner->getTruncateResult();
    });
}
