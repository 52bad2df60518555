/*
 * Fetches one page of a batch job's results and turns it into the form callers expect. The job
 * type name, job id and continuation token are checked before anything is sent. File-status and
 * listing pages name their entries by task number, so the submitted task list is resolved to URLs
 * and passed with the page to the matching batch call's converter; other pages become the result
 * directly. Errors are put on the shared handle context, whose state is tested after each step
 * that can fail.
 */
#include "wfs-client-nextarch/ccapi/meta/WfsGetBatchJobResultCall.h"

#include <cstring>
#include <optional>
#include <variant>

#include "wfs-client-nextarch/ccapi/common/WfsStoreContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/meta/WfsGetFileStatusBatchCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsListDirBatchCall.h"
#include "wfs-client-nextarch/ccapi/meta/WfsMetaCallFrame.h"
#include "wfs-client-nextarch/core/http/WfsHttpOptions.h"
#include "wfs-client-nextarch/core/meta/call/WfsBatchJobType.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetBatchJobResultInnerCall.h"
#include "wfs-common-nextarch/ccapi/WfsBatchJobResults.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-store/core/WdoBatchTasks.h"
#include "wirax-store/core/WdoPath.h"
#include "wirax-store/core/WdoStatus.h"

namespace {

// Records an InvalidArgument status on the context and logs it. It does not stop the caller, which
// has to return by itself.
void refuse(const std::shared_ptr<WdoStoreHandleCtx>& ctx, const std::string& message) {
    ctx->setStatus(std::make_shared<WfsStatus>(WfsCode::InvalidArgument, message, ""));
    LOG(WARNING) << WfsMetaCallFrame::shown(ctx->getErrMsg());
}

// A null pointer and an empty string both count as not provided.
bool present(const std::shared_ptr<std::string>& text) { return text && !text->empty(); }

// Finds the type by comparing the name with each enum value's own name. The match is exact, so a
// different letter case gives nullopt, as does an unknown name.
std::optional<WfsBatchJobType> jobTypeNamed(const std::string& name) {
    for (const auto type : EnumValuesWfsBatchJobType) {
        if (name == EnumNameWfsBatchJobType(type)) {
            return type;
        }
    }
    return std::nullopt;
}

}  // namespace

// Fills urls so that its index equals the task number, which is how the converters find a task's
// path. With three submitted tasks and taskNos {2}, urls becomes null, null, URL of task 2. On
// failure it stops early and leaves urls partly filled, so the caller must test the context before
// using it.
template <class Task>
void WfsGetBatchJobResultCall::getWfsPathList(const std::shared_ptr<WdoStoreHandleCtx>& ctx,
                                              const std::unordered_set<uint32_t>& taskNos,
                                              std::vector<std::shared_ptr<WdoPath>>& urls) {
    // The store context is reached through the WFS handle type; a context of another type gives
    // null here and is refused like a missing store context.
    auto handle = std::dynamic_pointer_cast<WfsStoreHandleCtx>(ctx);
    auto context = handle ? handle->getWfsStoreContext() : nullptr;
    if (!context) {
        refuse(ctx, "file-system store context is null");
        return;
    }
    if (!options->taskList) {
        refuse(ctx, "Task list is not provided.");
        return;
    }
    urls.reserve(options->taskList->size());
    for (uint32_t i = 0; i < options->taskList->size(); ++i) {
        // Tasks the page does not name are not resolved, but they still take a slot; skipping the
        // push would shift all later URLs to wrong task numbers.
        if (!taskNos.contains(i)) {
            urls.push_back(nullptr);
            continue;
        }
        const auto& entry = (*options->taskList)[i];
        // A null entry and an entry holding another task type both end as null here, so both are
        // refused as a mismatch. This catches a task list that does not belong to the job type
        // asked for.
        const Task* task = entry ? std::get_if<Task>(entry.get()) : nullptr;
        if (!task) {
            refuse(ctx, "Task type mismatch");
            return;
        }
        auto url = context->resolveUri(ctx, task->path);
        if (!ctx->isOk() || !url) {
            // Nothing new is set on the context here; the message logged is the one it already
            // holds.
            LOG(WARNING) << WfsMetaCallFrame::shown(ctx->getErrMsg());
            return;
        }
        urls.push_back(url);
    }
}

void WfsGetBatchJobResultCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    WfsMetaCallFrame frame(ctx, options);
    if (!frame.ok()) {
        return;
    }
    // The lambda below tests this handle after calls that report on ctx.
    auto& handle = frame.handle();
    const auto jobTypeName = options->jobType;
    const auto jobId = options->jobId;
    const auto token = options->continuationToken;
    if (!present(jobTypeName)) {
        return refuse(ctx, "Job type is not provided.");
    }
    const auto jobType = jobTypeNamed(*jobTypeName);
    if (!jobType) {
        return refuse(ctx, "Job type is unknown: " + *jobTypeName);
    }
    if (!present(jobId)) {
        return refuse(ctx, "Job id is not provided.");
    }
    if (!present(token)) {
        return refuse(ctx, "Continuation token is not provided.");
    }
    // No path is resolved in this call, so the bucket is taken from the frame's HTTP options; it
    // is used for the messages only.
    const auto bucket = frame.httpOptions() ? frame.httpOptions()->getBucket() : nullptr;
    const std::string head = "getBatchJobResult with jobType " + *jobTypeName + " jobId " + *jobId +
                             " continuationToken " + *token + " from bucket " + WfsMetaCallFrame::shown(bucket);
    auto inner = frame.make<WfsGetBatchJobResultInnerCall>();
    inner->setJobType(*jobType);
    inner->setJobId(jobId);
    inner->setContinuationToken(token);
    // The same head text serves the request, failure and success messages, so the three can be
    // matched in a log.
    if (!frame.send(head, *inner, "Failed to " + head)) {
        return;
    }
    // Without a page the result is not assigned here, which is why the success message below tests
    // result for null at each use.
    if (auto page = inner->getResult()) {
        // Pages of the kinds whose entries are named by their tasks' paths are converted
        // through the submitted task list; the others are handed on as they came.
        auto convertPage = [&]<class Task, class Page>(auto convert, const char* refusal) {
            // The page arrives as a general type; the cast confirms that the service answered with
            // the kind that belongs to the job type.
            auto typed = std::dynamic_pointer_cast<Page>(page);
            if (!typed) {
                return refuse(ctx, refusal);
            }
            std::vector<std::shared_ptr<WdoPath>> urls;
            // The task list is needed only when the page has a result list; without one the
            // converter gets an empty urls.
            if (typed->resultList) {
                std::unordered_set<uint32_t> taskNos;
                for (const auto& detail : *typed->resultList) {
                    // Null details are skipped, and the set folds repeated task numbers, so a task
                    // is resolved once even if several details name it.
                    if (detail) taskNos.insert(detail->taskNo);
                }
                getWfsPathList<Task>(ctx, taskNos, urls);
                // This test must come before the conversion, because urls may be incomplete after
                // a failure.
                if (!handle->isOk()) {
                    LOG(WARNING) << WfsMetaCallFrame::shown(handle->getErrMsg());
                    return;
                }
            }
            result = convert(ctx, urls, typed);
            if (!handle->isOk()) {
                LOG(WARNING) << WfsMetaCallFrame::shown(handle->getErrMsg());
            }
        };
        switch (*jobType) {
            case WfsBatchJobType::GET_FILE_INFO:
                convertPage.template operator()<WdoGetFileStatusBatchTask, WfsGetFileStatusBatchResult>(
                    &WfsGetFileStatusBatchCall::convert, "Result is not WfsGetFileStatusBatchResult.");
                break;
            case WfsBatchJobType::LIST_DIRECTORY:
                convertPage.template operator()<WdoListDirBatchTask, WfsListDirBatchResult>(
                    &WfsListDirBatchCall::convert, "Result is not WfsListDirBatchResult.");
                break;
            default:
                // Kinds without a converter need no task list, so none is asked for.
                result = page;
                break;
        }
        // The lambda can only return from itself, so its failures are picked up here; otherwise a
        // refused page would be logged as a success.
        if (!handle->isOk()) {
            return;
        }
    }
    if (VLOG_IS_ON(3)) {
        frame.succeed("Successfully " + head + " state " + WfsMetaCallFrame::shown(result ? result->state : nullptr) +
                      " jobId " + WfsMetaCallFrame::shown(result ? result->jobId : nullptr) +
                      " nextContinuationToken " +
                      WfsMetaCallFrame::shown(result ? result->nextContinuationToken : nullptr) + " truncated " +
                      (result && result->truncated ? "true" : "false"));
    }
}

// The template's body is in this source file, so other sources can link only against the
// instantiations named here. A new task type used elsewhere needs its own line.
template void WfsGetBatchJobResultCall::getWfsPathList<WdoGetFileStatusBatchTask>(
    const std::shared_ptr<WdoStoreHandleCtx>&, const std::unordered_set<uint32_t>&,
    std::vector<std::shared_ptr<WdoPath>>&);
template void WfsGetBatchJobResultCall::getWfsPathList<WdoListDirBatchTask>(const std::shared_ptr<WdoStoreHandleCtx>&,
                                                                            const std::unordered_set<uint32_t>&,
                                                                            std::vector<std::shared_ptr<WdoPath>>&);
