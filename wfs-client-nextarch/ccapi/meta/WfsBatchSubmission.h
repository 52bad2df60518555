#pragma once

#include <memory>
#include <string>
#include <vector>

#include "wfs-client-nextarch/ccapi/common/WfsStoreContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/meta/WfsMetaCallFrame.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-store/core/WdoPath.h"

// The submission of a batch job: every task path resolved and in one bucket (compared
// byte for byte; the bucket is the first one a resolved path carries, and from then on a
// path without one is a mismatch), then one request with the tasks in list order and the
// request token when the options hold one. No link is resolved and nothing is retried.
// addTask(inner, task, admit) adds one task; admit(path) resolves a path and checks its
// bucket, answering null with the status on the handle. Returns the inner call after a
// successful request, else null with the status on the handle.
template <class Inner, class Options, class AddTask>
std::shared_ptr<Inner> submitBatchWith(WfsMetaCallFrame& frame, const std::shared_ptr<Options>& options,
                                       const char* word, std::shared_ptr<std::string>& bucket, AddTask addTask) {
    auto& handle = frame.handle();
    auto refuse = [&](const std::string& message) {
        handle->setStatus(std::make_shared<WfsStatus>(WfsCode::InvalidArgument, message, ""));
        LOG(WARNING) << WfsMetaCallFrame::shown(handle->getErrMsg());
    };
    if (!options || !options->tasks || options->tasks->empty()) {
        refuse("Empty task list");
        return nullptr;
    }
    auto inner = frame.template make<Inner>();
    bool bucketSet = false;
    auto admit = [&](const std::shared_ptr<std::string>& path) -> std::shared_ptr<WdoPath> {
        auto url = frame.resolveOther(path);
        if (!url) {
            return nullptr;
        }
        if (!bucketSet) {
            bucket = url->bucket;
            bucketSet = bucket != nullptr;
        } else if (!url->bucket || *url->bucket != *bucket) {
            refuse("All path must belong to the same bucket.");
            return nullptr;
        }
        // Only the paths inside the bucket are sent: a job wholly in another bucket than the
        // store's would otherwise be served from the store's bucket.
        const auto own = frame.context()->getBucket();
        if (url->bucket && own && *url->bucket != *own) {
            handle->setError(WdoCode::InvalidPath,
                             std::make_shared<std::string>("path in bucket " + *url->bucket +
                                                           " is not in the store's bucket " + *own));
            LOG(WARNING) << WfsMetaCallFrame::shown(handle->getErrMsg());
            return nullptr;
        }
        return url;
    };
    for (const auto& task : *options->tasks) {
        if (!addTask(*inner, task, admit)) {
            return nullptr;
        }
    }
    if (options->contains("WDO_BATCH_JOB_REQUEST_TOKEN")) {
        inner->setRequestToken(std::make_shared<std::string>(options->getString("WDO_BATCH_JOB_REQUEST_TOKEN", "")));
    }
    const auto line = std::string(word) + " with taskList size " + std::to_string(options->tasks->size()) +
                      " from bucket " + WfsMetaCallFrame::shown(bucket);
    return frame.send(line, *inner, "Failed to " + line) ? inner : nullptr;
}

// A batch job of one task per path; urls gets each task's resolved URL, in task order.
template <class Inner, class Options>
std::shared_ptr<Inner> submitBatch(WfsMetaCallFrame& frame, const std::shared_ptr<Options>& options, const char* word,
                                   std::vector<std::shared_ptr<WdoPath>>& urls, std::shared_ptr<std::string>& bucket) {
    return submitBatchWith<Inner>(frame, options, word, bucket, [&](Inner& inner, const auto& task, auto& admit) {
        auto url = admit(task ? task->path : nullptr);
        if (!url) {
            return false;
        }
        urls.push_back(url);
        inner.addTask(url->getPath());
        return true;
    });
}

// The store-layer form of a page of a batch job's answer: the job's fields shared with the
// answer and one detail per detail of it, with the task's status shared. fill(detail,
// converted, url) converts the data of a detail that has some (hasData), given the resolved
// URL of its task; such a detail naming no task of urls fails the whole page (30004
// "Invalid taskNo <n>" on ctx, null). A failed task travels with its status only.
template <class Converted, class Answer, class HasData, class Fill>
std::shared_ptr<Converted> convertBatchPage(const std::shared_ptr<WdoStoreHandleCtx>& ctx,
                                            const std::vector<std::shared_ptr<WdoPath>>& urls,
                                            const std::shared_ptr<Answer>& answer, HasData hasData, Fill fill) {
    if (!answer) {
        return nullptr;
    }
    auto converted = std::make_shared<Converted>();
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
        auto entry = std::make_shared<typename Converted::DetailList::value_type::element_type>();
        entry->taskNo = detail->taskNo;
        entry->status = detail->status;
        converted->resultList->push_back(entry);
        if (!hasData(*detail)) {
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
        fill(*detail, *entry, urls[taskNo]);
    }
    return converted;
}

// The success line of a batch submission or page.
template <class Result>
void logBatchSuccess(const WfsMetaCallFrame& frame, const char* word, size_t size,
                     const std::shared_ptr<std::string>& bucket, const std::shared_ptr<Result>& result) {
    if (!VLOG_IS_ON(3)) {
        return;
    }
    frame.succeed("Successfully " + std::string(word) + " with taskList size " + std::to_string(size) +
                  " from bucket " + WfsMetaCallFrame::shown(bucket) + " state " +
                  WfsMetaCallFrame::shown(result ? result->state : nullptr) + " jobId " +
                  WfsMetaCallFrame::shown(result ? result->jobId : nullptr) + " nextContinuationToken " +
                  WfsMetaCallFrame::shown(result ? result->nextContinuationToken : nullptr) + " truncated " +
                  (result && result->truncated ? "true" : "false") + " resultList size " +
                  std::to_string(result && result->resultList ? result->resultList->size() : 0));
}
