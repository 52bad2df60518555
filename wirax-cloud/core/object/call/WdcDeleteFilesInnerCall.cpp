#include "wirax-cloud/core/object/call/WdcDeleteFilesInnerCall.h"

#include <algorithm>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-cloud/ccapi/common/WdcObjectStatus.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/WdcTaskGroup.h"
#include "wirax-cloud/core/object/call/WdcDeleteMultipleObjectsInnerCall.h"
#include "wirax-cloud/core/object/call/WdcDeleteObjectInnerCall.h"
#include "wirax-store/core/WdoObjectSummary.h"

namespace {

// Messages of at most this many failures are joined into a folded status.
constexpr size_t kNamedFailures = 10;

using StringPtr = std::shared_ptr<std::string>;
using SummaryList = WdcDeleteFilesInnerCall::SummaryList;

// What every task of one deletion shares, read-only.
struct DeletionShare {
    std::shared_ptr<WdcObjectHttpOptions> options;
    StringPtr bucket;
    StringPtr encodingType;
    bool deleteVersions = false;
    bool quiet = true;
    std::shared_ptr<WdcDeleteFailures> failures;
};

// A status whose message names the key it failed on, keeping the store's codes.
std::shared_ptr<WdoStatus> namingKey(const std::shared_ptr<WdoStatus>& status, const std::string& key,
                                     const StringPtr& bucket) {
    auto named = std::make_shared<WdcObjectStatus>(
        status->code, std::make_shared<std::string>("Failed to delete " + key + " from bucket " + wcomOrNull(bucket) +
                                                    ": " + wcomOrNull(status->message)));
    if (auto object = std::dynamic_pointer_cast<WdcObjectStatus>(status)) {
        named->errorCode = object->errorCode;
        named->httpStatus = object->httpStatus;
    }
    return named;
}

void deleteOne(const std::shared_ptr<const DeletionShare>& share, const std::shared_ptr<WdoObjectSummary>& object) {
    auto ctx = std::make_shared<WdcStoreHandleCtx>();
    WdcDeleteObjectInnerCall one(share->options);
    one.setBucket(share->bucket);
    one.setObject(object->getKey());
    if (share->deleteVersions) one.setVersionId(object->getVersionId());
    one.execute(ctx);
    if (!ctx->isOk()) {
        const std::string key = wcomOrNull(object->getKey());
        share->failures->add(key, namingKey(ctx->getStatus(), key, share->bucket));
    }
}

void deleteChunk(const std::shared_ptr<const DeletionShare>& share, const std::shared_ptr<SummaryList>& chunk,
                 WdcTaskGroup& group) {
    auto ctx = std::make_shared<WdcStoreHandleCtx>();
    WdcDeleteMultipleObjectsInnerCall batch(share->options);
    batch.setBucket(share->bucket);
    batch.setObjects(chunk);
    batch.setDeleteVersions(share->deleteVersions);
    batch.setQuiet(share->quiet);
    batch.setEncodingType(share->encodingType);
    batch.execute(ctx);
    if (ctx->isOk()) return;
    const auto kept = batch.getFailedObjects();
    if (!kept || kept->empty()) {
        // No answer that says which keys stayed: the chunk failed as a whole.
        VLOG(1) << "Failed to delete files from bucket " << wcomOrNull(share->bucket);
        const std::string first = chunk->front() ? wcomOrNull(chunk->front()->getKey()) : std::string();
        share->failures->add(first, ctx->getStatus());
        return;
    }
    LOG(WARNING) << "Failed to delete part of files from bucket " << wcomOrNull(share->bucket)
                 << ", the size of files to delete is: " << chunk->size() << " but " << kept->size()
                 << " files failed to delete, will retry to delete them. quiet: " << (share->quiet ? 1 : 0);
    for (const auto& object : *kept) {
        group.run([share, object] { deleteOne(share, object); });
    }
}

}  // namespace

void WdcDeleteFailures::add(std::string name, std::shared_ptr<WdoStatus> status) {
    std::lock_guard<std::mutex> lock(mutex_);
    failures_.emplace_back(std::move(name), std::move(status));
}

bool WdcDeleteFailures::empty() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return failures_.empty();
}

size_t WdcDeleteFailures::size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return failures_.size();
}

std::shared_ptr<WdoStatus> WdcDeleteFailures::folded() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failures_.empty()) return nullptr;
    auto ordered = failures_;
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const auto& first = ordered.front().second;
    if (ordered.size() == 1) return first;
    std::string message = std::to_string(ordered.size()) + " deletions failed: ";
    for (size_t i = 0; i < ordered.size() && i < kNamedFailures; ++i) {
        message += (i ? "; " : "") + wcomOrNull(ordered[i].second->message);
    }
    if (ordered.size() > kNamedFailures) message += "; ...";
    auto status = std::make_shared<WdcObjectStatus>(first->code, std::make_shared<std::string>(std::move(message)));
    if (auto object = std::dynamic_pointer_cast<WdcObjectStatus>(first)) {
        status->errorCode = object->errorCode;
        status->httpStatus = object->httpStatus;
    }
    return status;
}

WdcDeleteFilesInnerCall::WdcDeleteFilesInnerCall(std::shared_ptr<WdcObjectHttpOptions> options)
    : options_(std::move(options)) {}

void WdcDeleteFilesInnerCall::spawnInto(WdcTaskGroup& group, const std::shared_ptr<WdcDeleteFailures>& failures) const {
    if (!objects_ || objects_->empty()) return;
    auto share = std::make_shared<DeletionShare>(
        DeletionShare{options_, bucket_, encodingType_, deleteVersions_, quiet_, failures});
    for (size_t at = 0; at < objects_->size(); at += kChunk) {
        const size_t end = std::min(objects_->size(), at + kChunk);
        auto chunk = std::make_shared<SummaryList>(objects_->begin() + static_cast<std::ptrdiff_t>(at),
                                                   objects_->begin() + static_cast<std::ptrdiff_t>(end));
        // The group outlives every task spawned into it: its owner waits for them all.
        group.run(
            [share = std::shared_ptr<const DeletionShare>(share), chunk, &group] { deleteChunk(share, chunk, group); });
    }
}

void WdcDeleteFilesInnerCall::execute(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    if (!objects_ || objects_->empty()) return;
    auto failures = std::make_shared<WdcDeleteFailures>();
    WdcTaskGroup group;
    spawnInto(group, failures);
    group.wait();
    if (failures->empty()) return;
    auto status = failures->folded();
    VLOG(1) << "Failed to delete files " << wcomOrNull(bucket_) << ": " << wcomOrNull(status->message);
    ctx->setStatus(status);
}
