/*
 * Answers with the server defaults from the store context while the cached record is young enough,
 * and otherwise asks the service and caches the answer. No path is resolved, because the request
 * concerns the whole namespace.
 */
#include "wfs-client-nextarch/ccapi/meta/WfsGetServerDefaultsCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreConfig.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/meta/WfsMetaCallFrame.h"
#include "wfs-client-nextarch/core/http/WfsHttpOptions.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetServerDefaultsInnerCall.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"

void WfsGetServerDefaultsCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    WfsMetaCallFrame frame(ctx, options);
    if (!frame.ok()) {
        return;
    }
    const auto& context = frame.context();
    const auto bucket = WfsMetaCallFrame::shown(frame.httpOptions() ? frame.httpOptions()->getBucket() : nullptr);
    // The entry is fetched once, so the age test and the returned defaults concern the same
    // record.
    const auto cached = context->getServerDefaultsEntry();
    const int64_t current = WfsStoreContext::serverDefaultsClockMs();
    const auto& config = context->getConfig();
    const int64_t period = config ? config->serverDefaultsValidityPeriodMs : 0;
    // Whether a record is cached and its age, never its address.
    VLOG(1) << "cached serverDefaults " << (cached && cached->defaults ? "yes" : "no") << ", age "
            << (cached ? current - cached->storedMs : 0) << "ms, interval " << period;
    // The age must be strictly below the period: with 60000 ms, an age of 59999 is served and
    // 60000 is asked again. Without a config the period is 0, so a record of age 0 or more is not
    // used.
    if (cached && cached->defaults && current - cached->storedMs < period) {
        VLOG(1) << "Sucessfully get cached serverDefaults, age " << current - cached->storedMs << "ms";
        result = cached->defaults;
        return;
    }
    auto inner = frame.make<WfsGetServerDefaultsInnerCall>();
    if (!frame.send("GetServerDefaults from bucket " + bucket, *inner,
                    "Failed to GetServerDefaults from bucket " + bucket)) {
        return;
    }
    frame.succeed("Successfully GetServerDefaults from bucket " + bucket);
    result = inner->getServerDefaults();
    // Reached only after a successful send; a failed one does not touch the cached record.
    context->setServerDefaults(result);
}
