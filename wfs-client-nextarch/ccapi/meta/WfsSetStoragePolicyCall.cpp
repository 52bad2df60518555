/*
 * Gives a path a storage policy after translating the store layer's id into the service's own. An
 * id that translates to 0 is rejected before a request is made. The translated id and the options
 * object are prepared once, outside the body, so they do not depend on which path the body is
 * given.
 */
#include "wfs-client-nextarch/ccapi/meta/WfsSetStoragePolicyCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/meta/WfsMetaCallFrame.h"
#include "wfs-client-nextarch/core/meta/call/WfsSetStoragePolicyInnerCall.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wfs-common-nextarch/ccapi/WfsStoragePolicyInfo.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"

void WfsSetStoragePolicyCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    WfsMetaCallFrame frame(ctx, options);
    const auto optionPath = options ? options->path : nullptr;
    if (!frame.ok() || !frame.resolve(optionPath)) {
        return;
    }
    auto& handle = frame.handle();
    const int8_t id = options->storagePolicyId;
    // The casts let the conversion see the id as an unsigned byte: an id of -1, for example, is
    // looked up as 255.
    const auto sent = static_cast<int8_t>(WfsStoreContext::convertWdoStoragePolicy(static_cast<uint8_t>(id)));
    if (sent == 0) {
        // Sent as 0 it would ask the service for "no policy" instead of the one meant.
        handle->setStatus(WfsStatus::InvalidArgument("storage policy id " + std::to_string(id) + " is not defined"));
        LOG(WARNING) << WfsMetaCallFrame::shown(handle->getErrMsg());
        return;
    }
    auto policyOptions = std::make_shared<WfsStoragePolicyInfo>();
    // The days come from a named option rather than a field of their own, with 1 as the default.
    policyOptions->setRestoreDays(options->getInt32("WDO_SET_STORAGE_POLICY_OPTS_RESTORE_DAYS", 1));
    // The id is written as the character of its code (67 is "C").
    const std::string detail =
        WfsMetaCallFrame::shown(optionPath) + " storagePolicyId " + std::string(1, static_cast<char>(id));
    frame.run(result, RESOLVE_SYMLINK_FULL, [&](const std::shared_ptr<std::string>& p) {
        return nullptr !=
               frame.statusAttempt<WfsSetStoragePolicyInnerCall>(
                   "SetStoragePolicy", detail, p, [&](WfsSetStoragePolicyInnerCall& inner, const auto& path) {
                       inner.setPath(path);
                       // The request takes the translated value; the caller's id is used only in
                       // the log and error texts.
                       inner.setStoragePolicy(sent);
                       inner.setStoragePolicyOptions(policyOptions);
                   });
    });
}
