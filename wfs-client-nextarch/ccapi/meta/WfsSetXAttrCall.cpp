#include "wfs-client-nextarch/ccapi/meta/WfsSetXAttrCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/meta/WfsMetaCallFrame.h"
#include "wfs-client-nextarch/core/meta/call/WfsSetXAttrInnerCall.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-store/core/WdoXAttr.h"

void WfsSetXAttrCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    WfsMetaCallFrame frame(ctx, options);
    if (!frame.ok()) {
        return;
    }
    const auto optionPath = options->path;
    const auto xattr = options->xattr;
    if (!xattr) {
        // Sent as a record without a name it would pass as a change that never happened.
        frame.handle()->setStatus(WfsStatus::InvalidArgument("xattr is null"));
        LOG(WARNING) << "xattr is null";
        return;
    }
    if (!frame.resolve(optionPath)) {
        return;
    }
    // Values may hold keys or tokens: a line names the attribute and the value's length only.
    const auto value = xattr->getValue();
    std::string detail = WfsMetaCallFrame::shown(optionPath) + " xattr " + std::to_string(xattr->getNameSpace()) + ":" +
                         WfsMetaCallFrame::shown(xattr->getName()) + " value length " +
                         (value ? std::to_string(value->size()) : std::string("<null>"));
    const int32_t flag = options->flag;
    detail += " flag " + std::to_string(flag);
    frame.run(result, RESOLVE_SYMLINK_FULL, [&](const std::shared_ptr<std::string>& p) {
        return nullptr != frame.statusAttempt<WfsSetXAttrInnerCall>("SetXAttr", detail, p,
                                                                    [&](WfsSetXAttrInnerCall& inner, const auto& path) {
                                                                        inner.setPath(path);
                                                                        inner.setXAttr(xattr);
                                                                        inner.setFlag(flag);
                                                                    });
    });
}
