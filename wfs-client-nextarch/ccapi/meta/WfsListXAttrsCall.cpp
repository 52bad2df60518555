#include "wfs-client-nextarch/ccapi/meta/WfsListXAttrsCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/meta/WfsMetaCallFrame.h"
#include "wfs-client-nextarch/core/meta/call/WfsListXAttrsInnerCall.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"

void WfsListXAttrsCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    WfsMetaCallFrame frame(ctx, options);
    const auto optionPath = options ? options->path : nullptr;
    if (!frame.ok() || !frame.resolve(optionPath)) {
        return;
    }
    const std::string detail = WfsMetaCallFrame::shown(optionPath);
    frame.run(result, RESOLVE_SYMLINK_FULL, [&](const std::shared_ptr<std::string>& resolved) {
        auto inner = frame.statusAttempt<WfsListXAttrsInnerCall>(
            "ListXAttrs", detail, std::make_shared<std::string>(*resolved),
            [](WfsListXAttrsInnerCall& call, const auto& p) { call.setPath(p); });
        return inner ? inner->getResult() : nullptr;
    });
}
