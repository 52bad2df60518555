/*
 * Submits a content-summary batch job through the shared submitBatch helper and stores the
 * service's first page unchanged as the result; a null inner call means the submission failed, and
 * the method then leaves without a result.
 */
#include "wfs-client-nextarch/ccapi/meta/WfsGetContentSummaryBatchCall.h"

#include "wfs-client-nextarch/ccapi/meta/WfsBatchSubmission.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetContentSummaryBatchInnerCall.h"

void WfsGetContentSummaryBatchCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    WfsMetaCallFrame frame(ctx, options);
    if (!frame.ok()) {
        return;
    }
    std::vector<std::shared_ptr<WdoPath>> urls;
    std::shared_ptr<std::string> bucket;
    auto inner =
        submitBatch<WfsGetContentSummaryBatchInnerCall>(frame, options, "getContentSummaryBatch", urls, bucket);
    if (!inner) {
        return;
    }
    result = inner->getResult();
    // The task count is read from the options here, after the submission has succeeded.
    logBatchSuccess(frame, "getContentSummaryBatch", options->tasks->size(), bucket, result);
}
