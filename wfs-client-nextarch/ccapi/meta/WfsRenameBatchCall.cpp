/*
 * Collects source and destination pairs into one batch request through submitBatchWith, then takes
 * the result from the inner call and logs it with the task count.
 */
#include "wfs-client-nextarch/ccapi/meta/WfsRenameBatchCall.h"

#include "wfs-client-nextarch/ccapi/meta/WfsBatchSubmission.h"
#include "wfs-client-nextarch/core/meta/call/WfsRenameBatchInnerCall.h"
#include "wirax-store/core/WdoBatchTasks.h"

void WfsRenameBatchCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    WfsMetaCallFrame frame(ctx, options);
    if (!frame.ok()) {
        return;
    }
    std::shared_ptr<std::string> bucket;
    auto inner = submitBatchWith<WfsRenameBatchInnerCall>(
        frame, options, "renameBatch", bucket, [](WfsRenameBatchInnerCall& call, const auto& task, auto& admit) {
            // The source has to be admitted first: a null task yields a null path here, and
            // returning on a missing URL keeps the next step from reading dstPath through it.
            auto source = admit(task ? task->srcPath : nullptr);
            if (!source) {
                return false;
            }
            auto destination = admit(task->dstPath);
            if (!destination) {
                return false;
            }
            // A pair is added only after both ends were admitted, so half a rename does not enter
            // the request.
            call.addTask(source->getPath(), destination->getPath());
            return true;
        });
    if (!inner) {
        return;
    }
    result = inner->getResult();
    logBatchSuccess(frame, "renameBatch", options->tasks->size(), bucket, result);
}
