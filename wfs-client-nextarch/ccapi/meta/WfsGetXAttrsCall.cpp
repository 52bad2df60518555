#include "wfs-client-nextarch/ccapi/meta/WfsGetXAttrsCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/meta/WfsMetaCallFrame.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetXAttrsInnerCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsListXAttrsInnerCall.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"

namespace {
std::string countOf(const std::shared_ptr<std::vector<std::shared_ptr<WdoXAttr>>>& list) {
    return list ? std::to_string(list->size()) : std::string("<null>");
}
}  // namespace

void WfsGetXAttrsCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    WfsMetaCallFrame frame(ctx, options);
    const auto optionPath = options ? options->path : nullptr;
    if (!frame.ok() || !frame.resolve(optionPath)) {
        return;
    }
    auto& handle = frame.handle();
    const auto named = options->xattrs;
    const auto shownPath = WfsMetaCallFrame::shown(optionPath);
    frame.run(result, RESOLVE_SYMLINK_FULL, [&](const std::shared_ptr<std::string>& resolved) {
        decltype(result) found;
        auto p = std::make_shared<std::string>(*resolved);
        const auto started = WfsMetaCallFrame::now();
        if (named) {
            VLOG(3) << "GetXAttrs " << shownPath << " xattrs count " << named->size();
            auto inner = std::make_shared<WfsGetXAttrsInnerCall>(frame.httpOptions());
            inner->setPath(p);
            inner->setXAttrs(named);
            inner->execute(handle);
            if (!handle->isOk()) {
                VLOG(2) << "Failed to GetXAttrs " << *p << " from bucket " << WfsMetaCallFrame::shown(frame.bucket())
                        << frame.errorTail();
                return found;
            }
            found = inner->getResult();
            VLOG(3) << "Successfully GetXAttrs " << shownPath << " xattrs count " << countOf(found) << " dur "
                    << WfsMetaCallFrame::elapsedSince(started);
            return found;
        }
        VLOG(3) << "ListXAttrs " << shownPath;
        auto inner = std::make_shared<WfsListXAttrsInnerCall>(frame.httpOptions());
        inner->setPath(p);
        inner->execute(handle);
        if (!handle->isOk()) {
            VLOG(2) << "Failed to ListXAttrs " << *p << " from bucket " << WfsMetaCallFrame::shown(frame.bucket())
                    << frame.errorTail();
            return found;
        }
        found = inner->getResult();
        VLOG(3) << "Successfully ListXAttrs " << shownPath << " xattr count " << countOf(found) << " dur "
                << WfsMetaCallFrame::elapsedSince(started);
        return found;
    });
}
