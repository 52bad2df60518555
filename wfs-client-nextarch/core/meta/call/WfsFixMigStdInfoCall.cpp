/*
 * Resets the storage policy of files that match one stale combination, either for a single file or
 * for a whole tree. WfsMigInfoFixRun does the reading, writing and walking, while the lambdas here
 * decide what is rewritten and what is descended into. Its lists of changes and failures are
 * copied out after finish.
 */
#include "wfs-client-nextarch/core/meta/call/WfsFixMigStdInfoCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/core/meta/call/WfsMigInfoFixRun.h"
#include "wirax-store/core/WdoFileStatus.h"

WfsFixMigStdInfoCall::WfsFixMigStdInfoCall(std::shared_ptr<WfsHttpOptions> options) : options(std::move(options)) {}

void WfsFixMigStdInfoCall::execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    if (!ctx->isOk()) return;
    WfsMigInfoFixRun run(options, ctx);
    auto fixFile = [&](const std::shared_ptr<std::string>& at, const WfsMigInfoFixRun::Record& file) {
        // Both fields must match: a file with policy 65 and state 65 stays as it is.
        if (file->storagePolicy != 65 || file->fsState != 0) return;
        file->storagePolicy = 0;
        run.write(at, file);
    };
    auto record = run.read(path);
    if (record && record->type != 1) {
        fixFile(path, record);
    } else if (record) {
        run.walk(path, [&](const std::shared_ptr<std::string>& at, const WfsMigInfoFixRun::Record& entry) {
            if (entry->type == 1) return true;
            fixFile(at, entry);
            return false;
        });
    }
    // Also reached when the path could not be read, so that failure is wrapped up the same way.
    run.finish("fixMigStdInfo", path);
    changed = run.getChanged();
    failures = run.getFailures();
}
