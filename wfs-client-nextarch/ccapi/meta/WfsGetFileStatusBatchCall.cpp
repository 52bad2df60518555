#include "wfs-client-nextarch/ccapi/meta/WfsGetFileStatusBatchCall.h"

#include "wfs-client-nextarch/ccapi/meta/WfsBatchSubmission.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetFileInfoBatchInnerCall.h"
#include "wfs-common-nextarch/core/util/WfsUtil.h"
#include "wirax-store/core/WdoFileStatus.h"

void WfsGetFileStatusBatchCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    WfsMetaCallFrame frame(ctx, options);
    if (!frame.ok()) {
        return;
    }
    CommonTimer timer;
    std::vector<std::shared_ptr<WdoPath>> urls;
    std::shared_ptr<std::string> bucket;
    auto inner = submitBatch<WfsGetFileInfoBatchInnerCall>(frame, options, "getFileStatusBatch", urls, bucket);
    if (!inner) {
        return;
    }
    result = convert(ctx, urls, inner->getResult());
    if (!frame.handle()->isOk()) {
        LOG(WARNING) << WfsMetaCallFrame::shown(frame.handle()->getErrMsg());
        return;
    }
    logBatchSuccess("getFileStatusBatch", options->tasks->size(), bucket, result, timer);
}

std::shared_ptr<WdoGetFileStatusBatchResult> WfsGetFileStatusBatchCall::convert(
    const std::shared_ptr<WdoStoreHandleCtx>& ctx, const std::vector<std::shared_ptr<WdoPath>>& urls,
    const std::shared_ptr<WfsGetFileStatusBatchResult>& answer) {
    if (!answer) {
        return nullptr;
    }
    auto converted = std::make_shared<WdoGetFileStatusBatchResult>();
    converted->state = answer->state;
    converted->jobId = answer->jobId;
    converted->nextContinuationToken = answer->nextContinuationToken;
    converted->truncated = answer->truncated;
    if (!answer->resultList) {
        return converted;
    }
    converted->resultList->reserve(answer->resultList->size());
    for (const auto& detail : *answer->resultList) {
        if (!detail) {
            continue;
        }
        auto entry = std::make_shared<WdoGetFileStatusBatchResultDetail>();
        entry->taskNo = detail->taskNo;
        entry->status = detail->status;
        converted->resultList->push_back(entry);
        if (!detail->fileStatus) {
            continue;
        }
        const auto taskNo = detail->taskNo;
        if (taskNo >= urls.size() || !urls[taskNo]) {
            if (ctx) {
                ctx->setStatus(std::make_shared<WfsStatus>(WfsCode::InvalidArgument,
                                                           "Invalid taskNo " + std::to_string(taskNo), ""));
            }
            return nullptr;
        }
        const auto& url = urls[taskNo];
        if (!detail->fileStatus->getPath() || detail->fileStatus->getPath()->empty()) {
            detail->fileStatus->setPath(url->getPath());
        }
        entry->fileStatus = WfsUtil::convertWfsFileStatus(url, detail->fileStatus);
    }
    return converted;
}
