/*
 * Requests content summaries for many paths as one batch job, built on the shared batch-task
 * template.
 */
#pragma once

#include <memory>
#include <string>

#include "wfs-client-nextarch/core/meta/call/WfsBatchTaskCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetContentSummaryBatchInnerRequest.h"
#include "wfs-client-nextarch/core/meta/response/WfsGetContentSummaryBatchInnerResponse.h"

// The content summary of each path, as one batch job (getContentSummaryBatch).
class WfsGetContentSummaryBatchInnerCall
    : public WfsBatchTaskCall<WfsGetContentSummaryBatchInnerRequest, WfsGetContentSummaryBatchInnerResponse> {
public:
    using WfsBatchTaskCall::WfsBatchTaskCall;

    // Adds one task for each call, so all paths have to be added before execute. The pointer is
    // moved into the task, not the text copied.
    void addTask(std::shared_ptr<std::string> path) {
        request->addTask(
            std::make_shared<WdoGetContentSummaryBatchTask>(WdoGetContentSummaryBatchTask{std::move(path)}));
    }
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) { run(ctx, "GetContentSummaryBatch"); }
};
