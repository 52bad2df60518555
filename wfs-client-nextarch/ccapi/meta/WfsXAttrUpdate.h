#pragma once

#include <memory>
#include <string>

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/meta/WfsMetaCallFrame.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-store/core/WdoXAttr.h"

class WdoStoreHandleCtx;

// The extended-attribute updates (set, remove): one request with the caller's attribute on
// the path, prepared further by setup. A missing attribute is refused before anything is
// sent: sent without a name it would pass as a change that never happened. Values may hold
// keys or tokens: a line names the attribute and the value's length only.
template <class Inner, class Call, class Setup>
void wfsRunXAttrUpdate(Call& call, const std::shared_ptr<WdoStoreHandleCtx>& ctx, const char* word,
                       const std::string& more, Setup&& setup) {
    WfsMetaCallFrame frame(ctx, call.options);
    if (!frame.ok()) {
        return;
    }
    const auto optionPath = call.options->path;
    const auto xattr = call.options->xattr;
    if (!xattr) {
        frame.handle()->setStatus(WfsStatus::InvalidArgument("xattr is null"));
        LOG(WARNING) << "xattr is null";
        return;
    }
    if (!frame.resolve(optionPath)) {
        return;
    }
    const auto value = xattr->getValue();
    const std::string detail = WfsMetaCallFrame::shown(optionPath) + " xattr " + std::to_string(xattr->getNameSpace()) +
                               ":" + WfsMetaCallFrame::shown(xattr->getName()) + " value length " +
                               (value ? std::to_string(value->size()) : std::string(kWcomNullText)) + more;
    frame.run(call.result, RESOLVE_SYMLINK_FULL, [&](const std::shared_ptr<std::string>& p) {
        return nullptr != frame.template statusAttempt<Inner>(word, detail, p, [&](Inner& inner, const auto& path) {
            inner.setPath(path);
            inner.setXAttr(xattr);
            setup(inner);
        });
    });
}
