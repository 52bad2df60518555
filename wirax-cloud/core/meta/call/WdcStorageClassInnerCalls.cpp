#include "wirax-cloud/core/meta/call/WdcStorageClassInnerCalls.h"

#include <algorithm>
#include <array>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-cloud/ccapi/common/WdcObjectStatus.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/WdcTaskGroup.h"
#include "wirax-cloud/core/WdcUtils.h"
#include "wirax-cloud/core/meta/WdcDirTasks.h"
#include "wirax-cloud/core/object/WdcKvyUtils.h"
#include "wirax-cloud/core/object/WdcObjectHttpOptions.h"
#include "wirax-cloud/core/object/call/WdcCopyObjectInnerCall.h"
#include "wirax-cloud/core/object/call/WdcHeadObjectInnerCall.h"
#include "wirax-cloud/core/object/call/WdcKvyPutObjectTaggingCall.h"
#include "wirax-cloud/core/object/call/WdcRestoreObjectInnerCall.h"
#include "wirax-cloud/core/object/response/WdcHeadObjectInnerResponse.h"
#include "wirax-store/core/WdoObjectSummary.h"
#include "wirax-store/core/WdoStatus.h"

namespace {

using StringPtr = std::shared_ptr<std::string>;
constexpr const char* kNoClientService = "Failed to get WdcObjectClientService, please check your configuration.";

constexpr auto kArchiveClasses = std::to_array<std::string_view>({"Archive", "ColdArchive", "DeepColdArchive"});
constexpr auto kTiers = std::to_array<std::string_view>({"Expedited", "Standard", "Bulk"});

bool isArchiveClass(const StringPtr& name) {
    return name && std::find(kArchiveClasses.begin(), kArchiveClasses.end(), *name) != kArchiveClasses.end();
}

std::shared_ptr<WdoErrorPath> errorPath(int code, std::string message, const StringPtr& key) {
    return std::make_shared<WdoErrorPath>(
        WdoErrorPath{code, std::make_shared<std::string>(*key), std::make_shared<std::string>(std::move(message))});
}

std::string restoreStatusName(int status) {
    auto name = WdcKvyUtils::getRestoreStatusString(status);
    return name ? *name : std::string();
}

// A directory prefix: "/" appended in place to a non-empty path without it.
void asPrefix(StringPtr& path) {
    if (!path) path = std::make_shared<std::string>();
    if (!path->empty() && path->back() != '/') path->push_back('/');
}

// Lists the prefix flat and hands every object (directory markers passed over) to `visit`,
// in listing order. False with the page's failure on ctx.
bool walkObjects(const std::shared_ptr<WdcObjectHttpOptions>& options, const StringPtr& bucket, const StringPtr& prefix,
                 int32_t listType, int32_t pageSize, std::shared_ptr<WdcStoreHandleCtx>& ctx,
                 const std::function<void(const WdoObjectSummary&)>& visit) {
    WdcDirPageWalk walk(options, bucket, prefix, false, listType, pageSize);
    while (!walk.done()) {
        if (!walk.next(ctx)) {
            VLOG(99) << (listType == 2 ? "Failed to list v2 path " : "Failed to list path ") << *prefix;
            return false;
        }
        for (const auto& entry : *walk.page().getObjectList()) {
            if (!entry || !entry->getKey() || entry->isDir()) continue;
            visit(*entry);
        }
    }
    return true;
}

// Runs one task per item side by side and waits for all; the handle ends with the first
// failure by key when there is any. Every failure, ordered by key.
template <class Item>
std::vector<WdcDirFailure> runAll(const std::vector<Item>& items, std::shared_ptr<WdcStoreHandleCtx>& ctx,
                                  const char* what, const std::function<void(const Item&, WdcDirFailures&)>& task) {
    if (items.empty()) return {};
    WdcDirFailures failures;
    WdcTaskGroup group;
    for (const auto& item : items) {
        group.run([&task, &item, &failures] { task(item, failures); });
    }
    group.wait();
    if (!failures.applyTo(ctx)) return {};
    auto all = failures.sorted();
    VLOG(1) << "Failed to " << what << " files " << all.size() << " of " << items.size();
    return all;
}

// An object whose request failed was not done: it leaves the list of those done and is
// reported as skipped, with the store's code and message.
void skipFailed(const std::vector<WdcDirFailure>& failed, WdcKeyList& done, WdcErrorPathList& skipped) {
    if (failed.empty()) return;
    std::set<std::string> keys;
    for (const auto& failure : failed) {
        keys.insert(failure.key);
        skipped.push_back(errorPath(failure.code, failure.message, std::make_shared<std::string>(failure.key)));
    }
    std::erase_if(done, [&keys](const StringPtr& key) { return key && keys.contains(*key); });
}

// The copy onto itself in another class; the object's metadata and tags stay, and the copy
// does not replace an object written since `etag` was read.
void copyToClass(const std::shared_ptr<WdcObjectHttpOptions>& options, const StringPtr& bucket, const StringPtr& key,
                 const StringPtr& storageClass, const StringPtr& etag, std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    WdcCopyObjectInnerCall copy(options);
    copy.setSrcBucket(bucket);
    copy.setDstBucket(bucket);
    copy.setSrcObject(key);
    copy.setDstObject(key);
    copy.setStorageClass(storageClass);
    copy.setSourceIfMatch(etag);
    copy.execute(ctx);
}

}  // namespace

int WdcStorageClassRules::rank(const StringPtr& name) { return std::max(WdcUtils::getStorageClass(name), 0); }

bool WdcStorageClassRules::knownTier(const StringPtr& tier) {
    return !tier || tier->empty() || std::find(kTiers.begin(), kTiers.end(), *tier) != kTiers.end();
}

std::shared_ptr<WdoErrorPath> WdcStorageClassRules::unarchiveRefusal(const StringPtr& key, const StringPtr& current,
                                                                     const StringPtr& target, int restoreStatus) {
    const int from = rank(current);
    const int to = rank(target);
    if (from <= to) {
        VLOG(99) << "Skip FilePath: " << wcomOrNull(key) << " not support in this policy: " << wcomOrNull(current)
                 << " to policy: " << wcomOrNull(target);
        return errorPath(WdoCode::NotSupported,
                         "not support storage class from " + wcomOrNull(current) + " to " + wcomOrNull(target), key);
    }
    if (from >= 2 && restoreStatus != WDO_RESTORE_STATUS_COMPLETED) {
        VLOG(99) << "Skip FilePath: " << wcomOrNull(key) << " not support in this policy: " << wcomOrNull(current)
                 << " and status " << restoreStatus;
        return errorPath(WdoCode::GeneralError,
                         "not support storage class " + wcomOrNull(current) + " with restore status " +
                             restoreStatusName(restoreStatus),
                         key);
    }
    return nullptr;
}

bool WdcStorageClassRules::refuseS3(const WdcObjectHttpOptions& options, std::shared_ptr<WdcStoreHandleCtx>& ctx,
                                    const char* operation) {
    if (options.getObjectType() != WDC_OBJECT_TYPE_S3) return false;
    ctx->setStatus(std::make_shared<WdcObjectStatus>(
        WdoCode::NotSupported, std::make_shared<std::string>(std::string("The S3 dialect does not support ") +
                                                             operation + " of directories and archive classes")));
    return true;
}

WdcRestoreDirInnerCall::WdcRestoreDirInnerCall(std::shared_ptr<WdcObjectHttpOptions> options)
    : WdcObjectHttpBaseCall(std::move(options)) {}

void WdcRestoreDirInnerCall::execute(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    if (!getHttpClientService()) {
        ctx->setError(WdoCode::InvalidParameter, kNoClientService);
        return;
    }
    if (WdcStorageClassRules::refuseS3(*options, ctx, "restore")) return;
    if (days < 1) {
        ctx->setError(WdoCode::InvalidArgument,
                      std::make_shared<std::string>("Restore days must be at least 1: " + std::to_string(days)));
        return;
    }
    if (!WdcStorageClassRules::knownTier(tier)) {
        ctx->setError(WdoCode::InvalidArgument, std::make_shared<std::string>("Unknown restore tier: " + *tier));
        return;
    }
    auto& restored = *response->getRestoreResultList();
    auto& skipped = *response->getSkipResultList();
    if (!restored.empty() || !skipped.empty()) {
        ctx->setError(WdoCode::ArgumentError, "restore request size mismatch");
        VLOG(1) << "Failed to restore dir after list";
        return;
    }
    asPrefix(path);
    // Each key with the tier its class asks for.
    std::vector<std::pair<StringPtr, StringPtr>> plan;
    const auto noTier = std::make_shared<std::string>();
    const bool listed =
        walkObjects(options, bucket, path, listType, kPageSize, ctx, [&](const WdoObjectSummary& entry) {
            const auto key = entry.getKey();
            const auto storageClass = entry.getStorageClass();
            if (!isArchiveClass(storageClass)) {
                VLOG(99) << "Skip FilePath: " << *key
                         << " is not support in this storageClass: " << wcomOrNull(storageClass);
                skipped.push_back(
                    errorPath(WdoCode::NotSupported, "not support with storageClass " + wcomOrNull(storageClass), key));
                return;
            }
            if (entry.getRestoreStatus() != 0) {
                VLOG(99) << "Skip FilePath: " << *key
                         << " is not support in this restoreStatus: " << entry.getRestoreStatus();
                skipped.push_back(
                    errorPath(WdoCode::GeneralError,
                              "not support with restoreStatus " + restoreStatusName(entry.getRestoreStatus()), key));
                return;
            }
            auto copy = std::make_shared<std::string>(*key);
            restored.push_back(copy);
            // The warmest archive class takes no tier.
            plan.emplace_back(copy, *storageClass == "Archive" ? noTier : tier);
        });
    if (!listed) return;
    const auto& restoreOptions = options;
    const auto& restoreBucket = bucket;
    const int32_t restoreDays = days;
    const auto failed = runAll<std::pair<StringPtr, StringPtr>>(
        plan, ctx, "restore", [&](const std::pair<StringPtr, StringPtr>& item, WdcDirFailures& failures) {
            WdcRestoreObjectInnerCall call(restoreOptions);
            call.setBucket(restoreBucket);
            call.setObject(item.first);
            call.setDays(restoreDays);
            call.setTier(item.second);
            auto taskCtx = std::make_shared<WdcStoreHandleCtx>();
            call.execute(taskCtx);
            if (!taskCtx->isOk()) failures.add(*item.first, *taskCtx);
        });
    skipFailed(failed, restored, skipped);
}

WdcUnarchiveDirInnerCall::WdcUnarchiveDirInnerCall(std::shared_ptr<WdcObjectHttpOptions> options)
    : WdcObjectHttpBaseCall(std::move(options)) {}

void WdcUnarchiveDirInnerCall::execute(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    if (!getHttpClientService()) {
        ctx->setError(WdoCode::InvalidParameter, kNoClientService);
        return;
    }
    if (WdcStorageClassRules::refuseS3(*options, ctx, "unarchive")) return;
    asPrefix(path);
    auto& moved = *response->getUnarchiveResultList();
    auto& skipped = *response->getSkipResultList();
    // Each key with the ETag it was listed with.
    std::vector<std::pair<StringPtr, StringPtr>> plan;
    const bool listed =
        walkObjects(options, bucket, path, listType, kPageSize, ctx, [&](const WdoObjectSummary& entry) {
            const auto key = entry.getKey();
            if (auto refusal = WdcStorageClassRules::unarchiveRefusal(key, entry.getStorageClass(), storageClass,
                                                                      entry.getRestoreStatus())) {
                skipped.push_back(std::move(refusal));
                return;
            }
            auto copy = std::make_shared<std::string>(*key);
            moved.push_back(copy);
            plan.emplace_back(copy, entry.getEtag());
        });
    if (!listed) return;
    const auto& copyOptions = options;
    const auto& copyBucket = bucket;
    const auto& target = storageClass;
    const auto failed = runAll<std::pair<StringPtr, StringPtr>>(
        plan, ctx, "unarchive", [&](const std::pair<StringPtr, StringPtr>& item, WdcDirFailures& failures) {
            auto taskCtx = std::make_shared<WdcStoreHandleCtx>();
            copyToClass(copyOptions, copyBucket, item.first, target, item.second, taskCtx);
            if (!taskCtx->isOk()) failures.add(*item.first, *taskCtx);
        });
    skipFailed(failed, moved, skipped);
}

WdcUnarchiveFileInnerCall::WdcUnarchiveFileInnerCall(std::shared_ptr<WdcObjectHttpOptions> options)
    : WdcObjectHttpBaseCall(std::move(options)) {}

void WdcUnarchiveFileInnerCall::execute(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    if (!getHttpClientService()) {
        ctx->setError(WdoCode::InvalidParameter, kNoClientService);
        return;
    }
    if (WdcStorageClassRules::refuseS3(*options, ctx, "unarchive")) return;
    WdcHeadObjectInnerCall head(options);
    head.setBucket(bucket);
    head.setObject(path);
    head.execute(ctx);
    if (!ctx->isOk()) {
        VLOG(99) << "Failed to WobjHeadObjectCall path " << wcomOrNull(path);
        return;
    }
    const auto& found = *head.getResponse();
    if (auto refusal = WdcStorageClassRules::unarchiveRefusal(path, found.getStorageClass(), storageClass,
                                                              found.getRestoreState())) {
        ctx->setStatus(std::make_shared<WdcObjectStatus>(refusal->code, refusal->message));
        response->setSkipResult(std::move(refusal));
        return;
    }
    response->setUnarchiveResult(std::make_shared<std::string>(wcomOrNull(path)));
    copyToClass(options, bucket, path, storageClass, found.getEtag(), ctx);
    if (!ctx->isOk()) {
        auto status = ctx->getStatus();
        ctx->setStatus(std::make_shared<WdcObjectStatus>(status->code, status->message));
    }
}

WdcPutDirTaggingInnerCall::WdcPutDirTaggingInnerCall(std::shared_ptr<WdcObjectHttpOptions> options)
    : WdcObjectHttpBaseCall(std::move(options)) {}

void WdcPutDirTaggingInnerCall::setTagPair(const std::shared_ptr<WdoStringPairMap>& pairs) {
    if (!pairs) return;
    for (const auto& [key, value] : *pairs) {
        if (!key || key->empty() || !value || value->empty()) continue;
        tags->emplace(key, value);
    }
}

void WdcPutDirTaggingInnerCall::execute(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    if (!getHttpClientService()) {
        ctx->setError(WdoCode::InvalidParameter, kNoClientService);
        return;
    }
    if (WdcStorageClassRules::refuseS3(*options, ctx, "object tagging")) return;
    asPrefix(path);
    std::vector<StringPtr> keys;
    const bool listed = walkObjects(
        options, bucket, path, listType, kPageSize, ctx,
        [&](const WdoObjectSummary& entry) { keys.push_back(std::make_shared<std::string>(*entry.getKey())); });
    if (!listed) return;
    const auto& tagOptions = options;
    const auto& tagBucket = bucket;
    const auto& tagSet = tags;
    runAll<StringPtr>(keys, ctx, "put tagging", [&](const StringPtr& key, WdcDirFailures& failures) {
        WdcKvyPutObjectTaggingCall call(tagOptions);
        call.setBucket(tagBucket);
        call.setObject(key);
        call.setTagPair(tagSet);
        auto taskCtx = std::make_shared<WdcStoreHandleCtx>();
        call.execute(taskCtx);
        if (!taskCtx->isOk()) failures.add(*key, *taskCtx);
    });
}
