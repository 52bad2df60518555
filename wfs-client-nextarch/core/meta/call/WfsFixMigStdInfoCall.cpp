#include "wfs-client-nextarch/core/meta/call/WfsFixMigStdInfoCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/core/meta/call/WfsMigInfoFixRun.h"
#include "wfs-common-nextarch/ccapi/WfsFileStatus.h"
#include "wirax-store/core/WdoFileStatus.h"

WfsFixMigStdInfoCall::WfsFixMigStdInfoCall(std::shared_ptr<WfsHttpOptions> options) : options(std::move(options)) {}

void WfsFixMigStdInfoCall::execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    if (!ctx->isOk()) return;
    WfsMigInfoFixRun run(options, ctx);
    auto fixFile = [&](const std::shared_ptr<std::string>& at, const WfsMigInfoFixRun::Record& file) {
        if (file->storagePolicy != 65 || file->fsState != 0) return;
        file->storagePolicy = 0;
        run.write(at, file);
    };
    auto record = run.read(path);
    if (record && record->type != 1) {
        fixFile(path, record);
    } else if (record) {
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
            } else if (auto entries = run.list(entryPath)) {
                stack.push_back({entries});
            }
        }
    }
    run.finish("fixMigStdInfo", path);
    changed = run.getChanged();
    failures = run.getFailures();
}
