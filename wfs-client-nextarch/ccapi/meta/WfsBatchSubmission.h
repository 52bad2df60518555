#pragma once

#include <memory>
#include <string>
#include <vector>

#include "wfs-client-nextarch/ccapi/common/WfsStoreContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/meta/WfsMetaCallFrame.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-store/core/WdoPath.h"

// The submission of a batch job of one task per path: every path resolved and in one
// bucket (compared byte for byte), then one request with the tasks in list order and the
// request token when the options hold one. No link is resolved and nothing is retried.
// Returns the inner call after a successful request, else null with the status on the
// handle; urls gets each task's resolved URL, in task order.
template <class Inner, class Options>
std::shared_ptr<Inner> submitBatch(WfsMetaCallFrame& frame, const std::shared_ptr<Options>& options, const char* word,
                                   std::vector<std::shared_ptr<WdoPath>>& urls, std::shared_ptr<std::string>& bucket) {
    auto& handle = frame.handle();
    auto refuse = [&](const std::string& message) {
        handle->setStatus(std::make_shared<WfsStatus>(WfsCode::InvalidArgument, message, ""));
        LOG(WARNING) << WfsMetaCallFrame::shown(handle->getErrMsg());
        return nullptr;
    };
    if (!options || !options->tasks || options->tasks->empty()) {
        return refuse("Empty task list");
    }
    auto inner = std::make_shared<Inner>(frame.httpOptions());
    bool bucketSet = false;
    for (const auto& task : *options->tasks) {
        auto url = frame.resolveOther(task ? task->path : nullptr);
        if (!url) {
            return nullptr;
        }
        if (!bucketSet) {
            bucket = url->bucket;
            bucketSet = bucket != nullptr;
        } else if (!url->bucket || *url->bucket != *bucket) {
            return refuse("All path must belong to the same bucket.");
        }
        urls.push_back(url);
        inner->addTask(url->getPath());
    }
    if (options->contains("WDO_BATCH_JOB_REQUEST_TOKEN")) {
        inner->setRequestToken(std::make_shared<std::string>(options->getString("WDO_BATCH_JOB_REQUEST_TOKEN", "")));
    }
    const auto size = options->tasks->size();
    VLOG(3) << word << " with taskList size " << size << " from bucket " << WfsMetaCallFrame::shown(bucket);
    inner->execute(handle);
    if (!handle->isOk()) {
        VLOG(2) << "Failed to " << word << " with taskList size " << size << " from bucket "
                << WfsMetaCallFrame::shown(bucket) << frame.errorTail();
        return nullptr;
    }
    return inner;
}

// The success line of a batch submission or page.
template <class Result>
void logBatchSuccess(const char* word, size_t size, const std::shared_ptr<std::string>& bucket,
                     const std::shared_ptr<Result>& result, const CommonTimer& timer) {
    if (!VLOG_IS_ON(3)) {
        return;
    }
    VLOG(3) << "Successfully " << word << " with taskList size " << size << " from bucket "
            << WfsMetaCallFrame::shown(bucket) << " state " << WfsMetaCallFrame::shown(result ? result->state : nullptr)
            << " jobId " << WfsMetaCallFrame::shown(result ? result->jobId : nullptr) << " nextContinuationToken "
            << WfsMetaCallFrame::shown(result ? result->nextContinuationToken : nullptr) << " truncated "
            << (result && result->truncated ? "true" : "false") << " resultList size "
            << (result && result->resultList ? result->resultList->size() : 0) << " dur " << timer.elapsed2();
}
