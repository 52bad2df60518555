/*
 * Fetches a batch job's result after checking that the job type is a known one. The same words,
 * holding type, job id and token, close each log line.
 */
#include "wfs-client-nextarch/core/meta/call/WfsGetBatchJobResultInnerCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"

void WfsGetBatchJobResultInnerCall::execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    const auto type = request->getJobType();
    const std::string words = " with jobType " + std::to_string(static_cast<int32_t>(type)) + " jobId " +
                              WfsInnerCallFrame::shown(request->getJobId()) + " continuationToken " +
                              WfsInnerCallFrame::shown(request->getContinuationToken());
    WfsInnerCallFrame::Lines lines;
    lines.before = "GetBatchJobResult" + words;
    lines.success = "Successfully GetBatchJobResult" + words;
    lines.failure = "Failed to NS META GetBatchJobResult" + words;
    // Runs inside runWithoutPath, so the locals captured by reference are still alive. Returning
    // false ends the call with the status set here; a type never set shows up as -1.
    lines.check = [&](WfsInnerCallFrame::Lines&) {
        if (!isKnownWfsBatchJobType(type)) {
            ctx->setWfsStatus(std::make_shared<WfsStatus>(
                WfsCode::InvalidArgument, "Unsupported job type: " + std::to_string(static_cast<int32_t>(type)), ""));
            return false;
        }
        return true;
    };
    // Set before the run because the kind of result record depends on the job type.
    response->innerSetJobType(type);
    runWithoutPath(ctx, lines);
}
