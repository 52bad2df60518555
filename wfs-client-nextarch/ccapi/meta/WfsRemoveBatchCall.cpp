/*
 * Turns the tasks of the options into one batch request through submitBatchWith, whose lambda adds
 * a task once its path is admitted, and then hands the inner call's answer to the caller as the
 * result.
 */
#include "wfs-client-nextarch/ccapi/meta/WfsRemoveBatchCall.h"

#include "wfs-client-nextarch/ccapi/meta/WfsBatchSubmission.h"
#include "wfs-client-nextarch/core/meta/call/WfsRemoveBatchInnerCall.h"
#include "wirax-store/core/WdoBatchTasks.h"

void WfsRemoveBatchCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    WfsMetaCallFrame frame(ctx, options);
    if (!frame.ok()) {
        return;
    }
    std::shared_ptr<std::string> bucket;
    auto inner = submitBatchWith<WfsRemoveBatchInnerCall>(
        frame, options, "removeBatch", bucket, [](WfsRemoveBatchInnerCall& call, const auto& task, auto& admit) {
            // A null task is offered as a null path; reading task->recursive further down relies
            // on admit giving no URL for it.
            auto url = admit(task ? task->path : nullptr);
            if (!url) {
                return false;
            }
            call.addTask(url->getPath(), task->recursive);
            return true;
        });
    if (!inner) {
        return;
    }
    result = inner->getResult();
    logBatchSuccess(frame, "removeBatch", options->tasks->size(), bucket, result);
}
