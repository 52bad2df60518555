/*
 * Sends a fallocate request for one file: the path is resolved, offset, length and flag are taken
 * from the options, and the request runs with links followed in full, leaving true or false as the
 * result.
 */
#include "wfs-client-nextarch/ccapi/meta/WfsFallocateCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/meta/WfsMetaCallFrame.h"
#include "wfs-client-nextarch/core/meta/call/WfsFallocateInnerCall.h"

void WfsFallocateCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    WfsMetaCallFrame frame(ctx, options);
    const auto optionPath = options ? options->path : nullptr;
    if (!frame.ok() || !frame.resolve(optionPath)) {
        return;
    }
    // The options are read without a null test from here on, so these reads must stay behind the
    // guard above.
    const int64_t offset = options->offset;
    const int64_t length = options->length;
    const int32_t flag = options->flag;
    const std::string detail = WfsMetaCallFrame::shown(optionPath) + " offset " + std::to_string(offset) + " length  " +
                               std::to_string(length) + " flag " + std::to_string(flag);
    frame.run(result, RESOLVE_SYMLINK_FULL, [&](const std::shared_ptr<std::string>& p) {
        return nullptr !=
               frame.statusAttempt<WfsFallocateInnerCall>("Fallocate", detail, p, [&](auto& inner, const auto& p) {
                   // The path comes from run, not from the options; the other three values are
                   // handed on as given.
                   inner.setPath(p);
                   inner.setOffset(offset);
                   inner.setLength(length);
                   inner.setFlag(flag);
               });
    });
}
