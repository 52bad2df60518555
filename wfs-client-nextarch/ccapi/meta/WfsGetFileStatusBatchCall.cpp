/*
 * Submits a batch job for the statuses of many paths and converts its first page. submitBatch
 * sends the job and fills urls, which convert then uses to tie each answered task back to its
 * path. Pages fetched later by job id go through the same convert, so both routes give the same
 * form.
 */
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
    std::vector<std::shared_ptr<WdoPath>> urls;
    std::shared_ptr<std::string> bucket;
    auto inner = submitBatch<WfsGetFileInfoBatchInnerCall>(frame, options, "getFileStatusBatch", urls, bucket);
    if (!inner) {
        return;
    }
    result = convert(ctx, urls, inner->getResult());
    // convert reports its failures on the context, so the handle is tested before success is
    // logged.
    if (!frame.handle()->isOk()) {
        LOG(WARNING) << WfsMetaCallFrame::shown(frame.handle()->getErrMsg());
        return;
    }
    logBatchSuccess(frame, "getFileStatusBatch", options->tasks->size(), bucket, result);
}

// Static because it needs nothing from the call object: the page, the URLs and the context all
// come from the caller.
std::shared_ptr<WdoGetFileStatusBatchResult> WfsGetFileStatusBatchCall::convert(
    const std::shared_ptr<WdoStoreHandleCtx>& ctx, const std::vector<std::shared_ptr<WdoPath>>& urls,
    const std::shared_ptr<WfsGetFileStatusBatchResult>& answer) {
    // The first lambda tells whether a detail carries a file status, the second fills the
    // store-layer entry from it and may therefore use fileStatus without a null test.
    return convertBatchPage<WdoGetFileStatusBatchResult>(
        ctx, urls, answer, [](const WfsGetFileStatusBatchResultDetail& detail) { return detail.fileStatus != nullptr; },
        [](const WfsGetFileStatusBatchResultDetail& detail, WdoGetFileStatusBatchResultDetail& entry,
           const std::shared_ptr<WdoPath>& url) {
            if (!detail.fileStatus->getPath() || detail.fileStatus->getPath()->empty()) {
                // An answer without a path takes that of the task's URL. This writes into the page
                // itself, and has to precede the conversion below.
                detail.fileStatus->setPath(url->getPath());
            }
            entry.fileStatus = WfsUtil::convertWfsFileStatus(url, detail.fileStatus);
        });
}
