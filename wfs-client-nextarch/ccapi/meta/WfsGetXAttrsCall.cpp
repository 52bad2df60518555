/*
 * Reads extended attributes through one of two service calls, chosen by whether the options carry
 * a list of names. Both branches run on the resolved path inside frame.run and return the inner
 * call's list, or null when the send fails. Log lines show the path as the caller gave it and
 * counts of attributes, not their names or values.
 */
#include "wfs-client-nextarch/ccapi/meta/WfsGetXAttrsCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/meta/WfsMetaCallFrame.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetXAttrsInnerCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsListXAttrsInnerCall.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomNullText.h"

namespace {
// A null list is shown as the null text, which keeps it apart from an empty list, shown as 0.
std::string countOf(const std::shared_ptr<std::vector<std::shared_ptr<WdoXAttr>>>& list) {
    return list ? std::to_string(list->size()) : std::string(kWcomNullText);
}
}  // namespace

void WfsGetXAttrsCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    WfsMetaCallFrame frame(ctx, options);
    const auto optionPath = options ? options->path : nullptr;
    if (!frame.ok() || !frame.resolve(optionPath)) {
        return;
    }
    const auto named = options->xattrs;
    const auto shownPath = WfsMetaCallFrame::shown(optionPath);
    frame.run(result, RESOLVE_SYMLINK_FULL, [&](const std::shared_ptr<std::string>& resolved) {
        decltype(result) found;
        auto p = std::make_shared<std::string>(*resolved);
        // The test is for a null list, not an empty one: a list with no names still goes out as
        // GetXAttrs with count 0, and only an absent list leads to ListXAttrs.
        if (named) {
            auto inner = frame.make<WfsGetXAttrsInnerCall>();
            inner->setPath(p);
            inner->setXAttrs(named);
            if (!frame.send("GetXAttrs " + shownPath + " xattrs count " + std::to_string(named->size()), *inner,
                            frame.failedOn("GetXAttrs", p))) {
                return found;
            }
            found = inner->getResult();
            frame.succeed("Successfully GetXAttrs " + shownPath + " xattrs count " + countOf(found));
            return found;
        }
        auto inner = frame.make<WfsListXAttrsInnerCall>();
        inner->setPath(p);
        if (!frame.send("ListXAttrs " + shownPath, *inner, frame.failedOn("ListXAttrs", p))) {
            return found;
        }
        found = inner->getResult();
        frame.succeed("Successfully ListXAttrs " + shownPath + " xattr count " + countOf(found));
        return found;
    });
}
