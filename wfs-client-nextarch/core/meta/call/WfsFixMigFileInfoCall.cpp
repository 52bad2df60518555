#include "wfs-client-nextarch/core/meta/call/WfsFixMigFileInfoCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/core/meta/call/WfsInnerCallFrame.h"
#include "wfs-client-nextarch/core/meta/call/WfsMigInfoFixRun.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-store/core/WdoFileStatus.h"

WfsFixMigFileInfoCall::WfsFixMigFileInfoCall(std::shared_ptr<WfsHttpOptions> options) : options(std::move(options)) {}

int32_t WfsFixMigFileInfoCall::getFsStateFromPolicy(std::shared_ptr<WfsStoreHandleCtx>& ctx, int32_t value) {
    if (value == 0 || (value >= 65 && value <= 69)) return value;
    ctx->setWfsStatus(std::make_shared<WfsStatus>(WfsCode::IOError, "Invalid policy " + std::to_string(value), ""));
    return 0;
}

void WfsFixMigFileInfoCall::execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    if (!ctx->isOk()) return;
    WfsMigInfoFixRun run(options, ctx);
    auto record = run.read(path);
    if (!record) {
        run.finish("fixMigFileInfo", path);
        failures = run.getFailures();
        return;
    }
    policy = record->storagePolicy;
    if (policy < 66 || policy > 69) {
        ctx->setWfsStatus(std::make_shared<WfsStatus>(
            WfsCode::InvalidArgument,
            "Invalid policy for " + WfsInnerCallFrame::shown(path) + ", policy " + std::to_string(policy), ""));
        return;
    }
    auto state = ctx;
    const int32_t fsState = getFsStateFromPolicy(state, policy);
    // A file of the policy: policy 0, state the policy's own.
    auto fixFile = [&](const std::shared_ptr<std::string>& at, const WfsMigInfoFixRun::Record& file) {
        if (file->storagePolicy != policy) return;
        file->storagePolicy = 0;
        file->fsState = fsState;
        run.write(at, file);
    };
    if (record->type != 1) {
        fixFile(path, record);
    } else {
        run.walk(path, [&](const std::shared_ptr<std::string>& at, const WfsMigInfoFixRun::Record& entry) {
            if (entry->type != 1) {
                fixFile(at, entry);
                return false;
            }
            // A directory of another policy is left alone with everything under it; one of
            // the policy is rewritten (policy 0, state 0) and walked.
            if (entry->storagePolicy != policy) return false;
            entry->storagePolicy = 0;
            entry->fsState = 0;
            return run.write(at, entry);
        });
    }
    run.finish("fixMigFileInfo", path);
    changed = run.getChanged();
    failures = run.getFailures();
}
