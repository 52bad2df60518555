#include "wirax-cloud/core/object/call/WdcDeleteFilesInnerCall.h"

#include <algorithm>
#include <future>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-cloud/ccapi/common/WdcObjectStatus.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/call/WdcDeleteMultipleObjectsInnerCall.h"
#include "wirax-cloud/core/object/call/WdcDeleteObjectInnerCall.h"
#include "wirax-store/core/WdoObjectSummary.h"

namespace {}  // namespace

// What one chunk left behind: the keys still in place and the last failure seen.
struct WdcDeleteFilesInnerCall::Outcome {
    SummaryList left;
    std::shared_ptr<WdoStatus> lastFailure;
};

WdcDeleteFilesInnerCall::WdcDeleteFilesInnerCall(std::shared_ptr<WdcObjectHttpOptions> options)
    : options_(std::move(options)) {}

WdcDeleteFilesInnerCall::Outcome WdcDeleteFilesInnerCall::deleteChunk(const std::shared_ptr<SummaryList>& chunk) const {
    Outcome outcome;
    auto ctx = std::make_shared<WdcStoreHandleCtx>();
    WdcDeleteMultipleObjectsInnerCall batch(options_);
    batch.setBucket(bucket_);
    batch.setObjects(chunk);
    batch.setDeleteVersions(deleteVersions_);
    batch.setQuiet(quiet_);
    batch.setEncodingType(encodingType_);
    batch.execute(ctx);
    // An answer naming the keys left in place fails the request too: retry only those keys.
    // A request without such an answer may have deleted any part of the chunk: retry it whole.
    const auto& kept = *batch.getFailedObjects();
    const SummaryList& retry = ctx->isOk() || !kept.empty() ? kept : *chunk;
    for (const auto& object : retry) {
        auto single = std::make_shared<WdcStoreHandleCtx>();
        WdcDeleteObjectInnerCall one(options_);
        one.setBucket(bucket_);
        one.setObject(object->getKey());
        if (deleteVersions_) one.setVersionId(object->getVersionId());
        one.execute(single);
        if (!single->isOk()) {
            outcome.left.push_back(object);
            outcome.lastFailure = single->getStatus();
        }
    }
    return outcome;
}

void WdcDeleteFilesInnerCall::execute(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    requests_ = 0;
    if (!objects_ || objects_->empty()) {
        return;
    }
    std::vector<std::shared_ptr<SummaryList>> chunks;
    for (size_t at = 0; at < objects_->size(); at += kChunk) {
        const size_t end = std::min(objects_->size(), at + kChunk);
        chunks.push_back(std::make_shared<SummaryList>(objects_->begin() + static_cast<std::ptrdiff_t>(at),
                                                       objects_->begin() + static_cast<std::ptrdiff_t>(end)));
    }
    requests_ = chunks.size();
    // Plain threads, not the task runtime: a caller running on a runtime worker must not
    // wait for work queued behind itself.
    Outcome total;
    for (size_t first = 0; first < chunks.size(); first += kParallelChunks) {
        std::vector<std::future<Outcome>> running;
        const size_t last = std::min(chunks.size(), first + kParallelChunks);
        for (size_t i = first + 1; i < last; ++i) {
            running.push_back(std::async(std::launch::async, [this, chunk = chunks[i]] { return deleteChunk(chunk); }));
        }
        std::vector<Outcome> outcomes;
        outcomes.push_back(deleteChunk(chunks[first]));
        for (auto& pending : running) outcomes.push_back(pending.get());
        for (auto& outcome : outcomes) {
            total.left.insert(total.left.end(), outcome.left.begin(), outcome.left.end());
            if (outcome.lastFailure) total.lastFailure = outcome.lastFailure;
        }
    }
    if (total.left.empty()) {
        return;
    }
    const auto& key = total.left.front()->getKey();
    std::string message = "Failed to delete files " + std::to_string(total.left.size()) + " of " +
                          std::to_string(objects_->size()) + " from bucket " + wcomOrNull(bucket_) + ", first " +
                          wcomOrNull(key);
    auto failed = std::dynamic_pointer_cast<WdcObjectStatus>(total.lastFailure);
    if (total.lastFailure && total.lastFailure->message) {
        message += ": " + *total.lastFailure->message;
    }
    LOG(WARNING) << message;
    auto status = std::make_shared<WdcObjectStatus>(WdoCode::IOError, std::make_shared<std::string>(message));
    if (failed) {
        status->errorCode = failed->errorCode;
        status->httpStatus = failed->httpStatus;
    }
    ctx->setStatus(status);
}
