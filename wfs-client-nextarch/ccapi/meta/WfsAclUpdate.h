#pragma once

#include <memory>
#include <string>

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/meta/WfsMetaCallFrame.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"

class WdoStoreHandleCtx;

// The ACL-entry updates (modify, remove, set): one request with the caller's entry list on
// the path. A missing list is refused before anything is sent: sent as an empty list it
// would silently change the access control of the path.
template <class Inner, class Call>
void wfsRunAclUpdate(Call& call, const std::shared_ptr<WdoStoreHandleCtx>& ctx, const char* word) {
    WfsMetaCallFrame frame(ctx, call.options);
    if (!frame.ok()) {
        return;
    }
    const auto optionPath = call.options->path;
    const auto entries = call.options->aclEntries;
    if (!entries) {
        frame.handle()->setStatus(WfsStatus::InvalidArgument("aclEntries is null"));
        LOG(WARNING) << "aclEntries is null";
        return;
    }
    if (!frame.resolve(optionPath)) {
        return;
    }
    const std::string detail =
        WfsMetaCallFrame::shown(optionPath) + " entries count " + std::to_string(entries->size());
    frame.run(call.result, RESOLVE_SYMLINK_FULL, [&](const std::shared_ptr<std::string>& p) {
        return nullptr != frame.template statusAttempt<Inner>(word, detail, p, [&](Inner& inner, const auto& path) {
            inner.setPath(path);
            inner.setAclSpec(entries);
        });
    });
}
