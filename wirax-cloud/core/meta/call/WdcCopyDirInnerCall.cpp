/*
 * Copies the objects under one key prefix of a bucket to another prefix of the same bucket. The
 * source is first listed to its end, page by page, into a plan of source and destination keys;
 * only then do copies start, as batches or one task per object, all in one task group. Tasks
 * report into one shared failure collection, which is read after the group has finished and then
 * decides the status in ctx.
 */
#include "wirax-cloud/core/meta/call/WdcCopyDirInnerCall.h"

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-cloud/ccapi/common/WdcObjectStatus.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/WdcTaskGroup.h"
#include "wirax-cloud/core/object/WdcObjectHttpOptions.h"
#include "wirax-cloud/core/object/WdcObjectIdentity.h"
#include "wirax-cloud/core/object/call/WdcCopyObjectInnerCall.h"
#include "wirax-cloud/core/object/call/WdcKvyBatchCopyCall.h"
#include "wirax-cloud/core/object/response/WdcKvyBatchCopyResponse.h"
#include "wirax-store/core/WdoBatchCopySummary.h"
#include "wirax-store/core/WdoObjectSummary.h"
#include "wirax-store/core/WdoStatus.h"

namespace {

using StringPtr = std::shared_ptr<std::string>;

// Two nulls count as equal, a null and a text never do.
bool sameText(const StringPtr& a, const StringPtr& b) { return (!a && !b) || (a && b && *a == *b); }

}  // namespace

// The call must have been executed with this ctx, since both the status and what the call
// remembers of its sending decide the outcome. An unclear refusal leaves the switch and ends as
// Unknown.
WdcDirFailure::Outcome WdcCopyDirInnerCall::copyOutcome(WdcStoreHandleCtx& ctx, const WdcCopyObjectInnerCall& call) {
    switch (wdcReadRefusal(ctx, call.mayHaveStoredBefore())) {
        case WdcWriteRefusal::NothingStored:
            return WdcDirFailure::Outcome::NothingDone;
        case WdcWriteRefusal::KeyTaken:
            return WdcDirFailure::Outcome::KeyTaken;
        case WdcWriteRefusal::TakenWhenSentAgain:
            return WdcDirFailure::Outcome::TakenWhenSentAgain;
        case WdcWriteRefusal::Unclear:
            break;
    }
    return WdcDirFailure::Outcome::Unknown;
}

namespace {

void copyOne(const std::shared_ptr<WdcObjectHttpOptions>& options, const StringPtr& bucket, const StringPtr& srcKey,
             const StringPtr& dstKey, WdcDirFailures& failures) {
    // Happens when both directories are the same: "a/x" maps to "a/x". It counts as done, not as a
    // failure.
    if (sameText(srcKey, dstKey)) {
        VLOG(99) << "Src " << wcomOrNull(srcKey) << " and " << wcomOrNull(bucket) << " are equals.";
        return;
    }
    WdcCopyObjectInnerCall call(options);
    call.setSrcBucket(bucket);
    call.setSrcObject(srcKey);
    call.setDstBucket(bucket);
    call.setDstObject(dstKey);
    // The destination was checked to be free: nothing another writer put there is replaced.
    call.setForbidOverwrite(true);
    // Each copy has a ctx of its own, as tasks run side by side and one's status must not replace
    // another's.
    auto ctx = std::make_shared<WdcStoreHandleCtx>();
    call.execute(ctx);
    if (!ctx->isOk()) failures.add(*srcKey, *ctx, WdcCopyDirInnerCall::copyOutcome(*ctx, call));
}

// One batch copy; the pairs of the batch that the answer does not confirm are retried one
// by one in the same group. A request that failed without an answer naming its pairs may
// have copied any of them: every pair is reported failed, none is retried.
void copyBatch(const std::shared_ptr<WdcObjectHttpOptions>& options, const StringPtr& bucket,
               const std::shared_ptr<WdoStringPairMap>& batch, WdcDirFailures& failures, WdcTaskGroup& group) {
    WdcKvyBatchCopyCall call(options);
    call.setBucket(bucket);
    call.setBatchCopyObjects(batch);
    auto ctx = std::make_shared<WdcStoreHandleCtx>();
    call.execute(ctx);
    const auto& answer = call.getResponse();
    const auto& copied = answer->getCopySuccessResult();
    // An OK status alone is not enough: with 100 pairs sent and 98 confirmed, the pairs are
    // compared below to find the two left over.
    if (ctx->isOk() && copied && copied->size() == batch->size()) return;
    if (!answer->getCopyFailedResult() || !copied) {
        for (const auto& [src, dst] : *batch) failures.add(*src, *ctx);
        return;
    }
    // A pair counts as copied only when the answer names it with the destination planned.
    WdoStringPairMap confirmed;
    // Entries without both keys are passed over, so their pairs stay unconfirmed and are retried.
    // The lookup below relies on the map comparing key text, since the answer brings its own
    // strings.
    for (const auto& entry : *copied) {
        if (entry && entry->sourceKey && entry->targetKey) confirmed[entry->sourceKey] = entry->targetKey;
    }
    std::vector<std::pair<StringPtr, StringPtr>> retry;
    for (const auto& [src, dst] : *batch) {
        auto found = confirmed.find(src);
        if (found == confirmed.end() || *found->second != *dst) retry.emplace_back(src, dst);
    }
    // When the answer confirms every pair, the batch counts as copied whatever status ctx holds.
    if (retry.empty()) return;
    LOG(WARNING) << "[ RequestId : " << wcomOrNull(answer->getRequestId())
                 << " ] Failed to copy part of files from bucket " << wcomOrNull(bucket)
                 << ", the size of files to copy is: " << batch->size() << " but " << retry.size()
                 << " files failed to copy, will retry to copy them.";
    // Bucket and keys are captured by value because this function may return before the retries
    // run. Options and failures belong to the caller, which waits for the group, including tasks
    // added from inside a task.
    for (auto& [src, dst] : retry) {
        group.run(
            [&options, bucket, src = src, dst = dst, &failures] { copyOne(options, bucket, src, dst, failures); });
    }
}

}  // namespace

WdcCopyDirInnerCall::WdcCopyDirInnerCall(std::shared_ptr<WdcObjectHttpOptions> options)
    : WdcObjectHttpBaseCall(std::move(options)),
      request(std::make_shared<WdcCopyDirInnerRequest>()),
      response(std::make_shared<WdcCopyDirInnerResponse>()) {
    // The parameter was moved into the base class and hides the member of the same name, hence
    // this->. Without the link header listOptions stays null and execute lists with the ordinary
    // options.
    const auto headers = this->options->getRequestHeaders();
    if (!headers) return;
    auto link = headers->find(kLinkCopyHeader);
    if (link == headers->end()) return;
    // The source is listed through the link, with no other extra header.
    listOptions = std::make_shared<WdcObjectHttpOptions>(*this->options);
    // The link goes into a fresh map, so the headers used for copying stay as they are.
    auto listHeaders = std::make_shared<WdcObjectHttpOptions::HeaderMap>();
    (*listHeaders)[kLinkListHeader] = link->second;
    listOptions->setRequestHeaders(listHeaders);
}

// Cuts in map order, the last part taking what is left: 5 pairs with size 2 give 2, 2 and 1. An
// empty source gives no parts.
void WdcCopyDirInnerCall::partitionMap(const WdoStringPairMap& source,
                                       std::vector<std::shared_ptr<WdoStringPairMap>>& out, size_t size) {
    out.clear();
    if (size == 0) size = 1;
    for (const auto& pair : source) {
        if (out.empty() || out.back()->size() >= size) out.push_back(std::make_shared<WdoStringPairMap>());
        out.back()->insert(pair);
    }
}

void WdcCopyDirInnerCall::execute(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    if (!getHttpClientService()) {
        ctx->setError(WdoCode::InvalidParameter,
                      "Failed to get WdcObjectClientService, please check your configuration.");
        return;
    }
    // A null directory means the bucket root, like an empty one.
    const auto src = request->getSrcDir() ? request->getSrcDir() : std::make_shared<std::string>();
    const auto dst = request->getDstDir() ? request->getDstDir() : std::make_shared<std::string>();
    const auto& bucket = request->getBucket();
    // The slash keeps "a" from also matching "ab/x".
    if (!src->empty() && src->back() != '/') {
        ctx->setStatus(
            std::make_shared<WdcObjectStatus>(-1, std::make_shared<std::string>("src should endswith /" + *src)));
        return;
    }
    if (!dst->empty() && dst->back() != '/') {
        ctx->setStatus(std::make_shared<WdcObjectStatus>(-1, std::make_shared<std::string>("dst should endswith /")));
        return;
    }
    // Zero selects single copies; a negative size is refused rather than treated the same way.
    const int32_t batchSize = request->getBatchSize();
    if (batchSize < 0) {
        ctx->setStatus(std::make_shared<WdcObjectStatus>(
            WdoCode::InvalidArgument,
            std::make_shared<std::string>("Batch size must not be negative: " + std::to_string(batchSize))));
        return;
    }
    if (batchSize > 0 && options->getObjectType() == WDC_OBJECT_TYPE_S3) {
        ctx->setStatus(std::make_shared<WdcObjectStatus>(
            WdoCode::NotSupported, std::make_shared<std::string>("Batch copy is not supported by the S3 dialect")));
        return;
    }
    // This is the response's own map, so the caller sees the pairs planned, not those copied, even
    // after a failed listing.
    auto& plan = *response->getCopyResultList();
    const int32_t listType = request->getListType();
    WdcDirPageWalk walk(listOptions ? listOptions : options, bucket, src, false, listType, kPageSize);
    // Listing ends before the first copy, so copying "a/" to "a/b/" does not list its own results.
    while (!walk.done()) {
        if (!walk.next(ctx)) {
            VLOG(99) << (listType == 2 ? "Failed to list path v2 " : "Failed to list path ") << *src;
            return;
        }
        for (const auto& entry : *walk.page().getObjectList()) {
            const auto key = entry->getKey();
            // The check also protects the substr below, which throws when a key is shorter than
            // the prefix.
            if (!key || key->compare(0, src->size(), *src) != 0) {
                ctx->setStatus(std::make_shared<WdcObjectStatus>(
                    WdoCode::IOError,
                    std::make_shared<std::string>("Listed key " + wcomOrNull(key) + " does not lie under " + *src)));
                return;
            }
            // From "a/" to "b/", key "a/c/d" leaves "c/d" and becomes "b/c/d".
            std::string rest = key->substr(src->size());
            auto destination = std::make_shared<std::string>(*dst + rest);
            VLOG(99) << "Copy srcFilePath: " << *key << ",last: " << rest << ",dstPath: " << *destination;
            plan.emplace(key, destination);
        }
    }
    if (plan.empty()) return;
    // Declared before the group because tasks hold references to it.
    WdcDirFailures failures;
    WdcTaskGroup group;
    const auto& copyOptions = options;
    if (batchSize > 0) {
        std::vector<std::shared_ptr<WdoStringPairMap>> batches;
        partitionMap(plan, batches, static_cast<size_t>(batchSize));
        for (const auto& batch : batches) {
            // The batch is captured by value: the vector holding it is gone before the group is
            // waited for.
            group.run([&copyOptions, &bucket, batch, &failures, &group] {
                copyBatch(copyOptions, bucket, batch, failures, group);
            });
        }
    } else {
        for (const auto& [from, to] : plan) {
            group.run([&copyOptions, &bucket, from = from, to = to, &failures] {
                copyOne(copyOptions, bucket, from, to, failures);
            });
        }
    }
    // Must come before failures are read or the function returns, as tasks refer to locals here.
    // Copies that succeeded stay in place when others fail.
    group.wait();
    response->setFailures(failures.sorted());
    if (failures.applyTo(ctx)) {
        VLOG(1) << "Failed to copy files " << response->getFailures().size() << " of " << plan.size();
    }
}
