#include "wfs-client-nextarch/core/meta/call/WfsFixMigFileInfoCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/core/meta/call/WfsInnerCallFrame.h"
#include "wfs-client-nextarch/core/meta/call/WfsMigInfoFixRun.h"
#include "wfs-common-nextarch/ccapi/WfsFileStatus.h"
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
        // Directories still to be walked, each with its listing and the next entry to handle.
        struct Level {
            std::shared_ptr<WfsMigInfoFixRun::EntryList> entries;
            size_t next = 0;
        };
        std::vector<Level> stack;
        if (auto top = run.list(path)) stack.push_back({top});
        while (!stack.empty()) {
            Level& level = stack.back();
            if (level.next == level.entries->size()) {
                stack.pop_back();
                continue;
            }
            auto entryPath = level.entries->at(level.next++)->getPath();
            auto child = run.read(entryPath);
            if (!child) continue;
            if (child->type != 1) {
                fixFile(entryPath, child);
                continue;
            }
            if (child->storagePolicy != policy) continue;
            child->storagePolicy = 0;
            child->fsState = 0;
            if (!run.write(entryPath, child)) continue;
            if (auto entries = run.list(entryPath)) stack.push_back({entries});
        }
    }
    run.finish("fixMigFileInfo", path);
    changed = run.getChanged();
    failures = run.getFailures();
}
