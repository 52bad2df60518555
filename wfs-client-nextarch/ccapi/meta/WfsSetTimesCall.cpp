/*
 * Sets both times of a path in one request. The result is true only when the attempt gives an
 * inner call and that call answers true.
 */
#include "wfs-client-nextarch/ccapi/meta/WfsSetTimesCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/meta/WfsMetaCallFrame.h"
#include "wfs-client-nextarch/core/meta/call/WfsSetTimesInnerCall.h"

void WfsSetTimesCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    WfsMetaCallFrame frame(ctx, options);
    const auto optionPath = options ? options->path : nullptr;
    if (!frame.ok() || !frame.resolve(optionPath)) {
        return;
    }
    // Both times are passed on as given, negative values included, with no range test or unit
    // conversion here.
    const int64_t atime = options->atime;
    const int64_t mtime = options->mtime;
    const std::string detail =
        WfsMetaCallFrame::shown(optionPath) + " atime " + std::to_string(atime) + " mtime " + std::to_string(mtime);
    // Parent mode leaves the last component unresolved, unlike the full mode used for owner and
    // permission; with full mode a link's target would get the new times.
    frame.run(result, RESOLVE_SYMLINK_PARENT, [&](const std::shared_ptr<std::string>& resolved) {
        auto inner =
            frame.statusAttempt<WfsSetTimesInnerCall>("SetTimes", detail, std::make_shared<std::string>(*resolved),
                                                      [&](WfsSetTimesInnerCall& call, const auto& p) {
                                                          call.setPath(p);
                                                          call.setAtime(atime);
                                                          call.setMtime(mtime);
                                                      });
        return inner && inner->getResult();
    });
}
