/*
 * Changes user and group in one request. The result is true only if the attempt succeeded and the
 * inner call's own answer is true as well. User and group are independent of each other, and
 * either may be null in the options.
 */
#include "wfs-client-nextarch/ccapi/meta/WfsSetOwnerCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/meta/WfsMetaCallFrame.h"
#include "wfs-client-nextarch/core/meta/call/WfsSetOwnerInnerCall.h"

void WfsSetOwnerCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    WfsMetaCallFrame frame(ctx, options);
    const auto optionPath = options ? options->path : nullptr;
    if (!frame.ok() || !frame.resolve(optionPath)) {
        return;
    }
    const auto user = options->user;
    const auto group = options->group;
    const std::string detail = WfsMetaCallFrame::shown(optionPath) + " user " + WfsMetaCallFrame::shown(user) +
                               " group " + WfsMetaCallFrame::shown(group);
    frame.run(result, RESOLVE_SYMLINK_FULL, [&](const std::shared_ptr<std::string>& resolved) {
        auto inner = frame.statusAttempt<WfsSetOwnerInnerCall>(
            "SetOwner", detail, std::make_shared<std::string>(*resolved),
            [&](WfsSetOwnerInnerCall& call, const auto& p) {
                call.setPath(p);
                // An empty text is left out of the request: that part of the owner stays.
                call.setUser(user ? user : std::make_shared<std::string>());
                // With the user "app" and a null group, for example, the request gets "app" and an
                // empty text, so only the user changes.
                call.setGroup(group ? group : std::make_shared<std::string>());
            });
        // The null test comes first because a failed attempt gives no inner call to ask.
        return inner && inner->getResult();
    });
}
