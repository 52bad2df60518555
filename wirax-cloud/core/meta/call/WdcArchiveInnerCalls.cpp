/*
 * Moves stored objects to a colder storage class by copying them onto themselves, either one
 * object or everything under a prefix. Two rank tables, picked by dialect, drive the rule that
 * judges a move from the object's current class, its restore state and the target class. The
 * single-object path asks for that state with a HEAD, while the directory path takes it from the
 * listing. The directory path finishes listing and judging before it starts its first copy, then
 * copies in parallel tasks and waits for them. Outcomes go both to the response and to the handle,
 * and the handle's state after one step decides whether the next one runs.
 */
#include "wirax-cloud/core/meta/call/WdcArchiveInnerCalls.h"

#include <array>
#include <set>
#include <string_view>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-cloud/ccapi/common/WdcObjectStatus.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/WdcTaskGroup.h"
#include "wirax-cloud/core/object/WdcKvyUtils.h"
#include "wirax-cloud/core/object/call/WdcCopyObjectInnerCall.h"
#include "wirax-cloud/core/object/call/WdcHeadObjectInnerCall.h"
#include "wirax-cloud/core/object/response/WdcHeadObjectInnerResponse.h"
#include "wirax-store/core/WdoObjectSummary.h"
#include "wirax-store/core/WdoStatus.h"

namespace {

using StringPtr = std::shared_ptr<std::string>;

// Ranks are compared within one table only: 3 is ColdArchive in one dialect and DEEP_ARCHIVE in
// the other.
struct ArchiveRank {
    std::string_view name;
    int rank;
    bool target;  // the dialect can archive to this class
};

constexpr std::array kKvyArchiveRanks = {
    ArchiveRank{"Standard", 0, true},        ArchiveRank{"IA", 1, true},
    ArchiveRank{"Archive", 2, true},         ArchiveRank{"ColdArchive", 3, true},
    ArchiveRank{"DeepColdArchive", 4, true},
};

// Classes outside the line from warm to cold (a tiering class, a single-zone or reduced
// redundancy copy, instant-retrieval archive) are placed where their data stays readable
// without a restore, and are never a target.
constexpr std::array kS3ArchiveRanks = {
    ArchiveRank{"STANDARD", 0, true},
    ArchiveRank{"REDUCED_REDUNDANCY", 0, false},
    ArchiveRank{"INTELLIGENT_TIERING", 0, false},
    ArchiveRank{"STANDARD_IA", 1, true},
    ArchiveRank{"ONEZONE_IA", 1, false},
    ArchiveRank{"GLACIER_IR", 1, false},
    ArchiveRank{"GLACIER", 2, true},
    ArchiveRank{"DEEP_ARCHIVE", 3, true},
};

// Names match exactly, case included, so "standard" finds no row. Any dialect other than S3 uses
// the kvy table. The returned pointer refers to a constant table and stays valid for the life of
// the program.
const ArchiveRank* findArchiveRank(WdcObjectType dialect, const StringPtr& name) {
    if (!name) return nullptr;
    auto look = [&](const auto& table) -> const ArchiveRank* {
        for (const auto& row : table) {
            if (row.name == *name) return &row;
        }
        return nullptr;
    };
    return dialect == WDC_OBJECT_TYPE_S3 ? look(kS3ArchiveRanks) : look(kKvyArchiveRanks);
}

std::string archiveText(const StringPtr& s) { return s ? *s : std::string(); }

// Copies the path into a new string, so the record does not change if the caller's string does
// later; a null path becomes an empty one.
std::shared_ptr<WdoErrorPath> archiveErrorPath(int32_t code, std::string message, const StringPtr& path) {
    return std::make_shared<WdoErrorPath>(WdoErrorPath{code, std::make_shared<std::string>(archiveText(path)),
                                                       std::make_shared<std::string>(std::move(message))});
}

void archiveSetStatus(std::shared_ptr<WdcStoreHandleCtx>& ctx, int32_t code, const std::string& message) {
    ctx->setStatus(std::make_shared<WdcObjectStatus>(code, std::make_shared<std::string>(message)));
}

// True means the call must stop: the handle already holds the error and no request may be sent.
bool refuseArchiveWithoutService(const WdcObjectHttpBaseCall& call, std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    if (call.getHttpClientService()) return false;
    ctx->setError(WdoCode::InvalidParameter, "Failed to get WdcObjectClientService, please check your configuration.");
    return true;
}

// Source and destination are the same bucket and key, so the storage class is what the copy
// changes. The outcome is left in ctx, which callers must check.
void copyOntoItself(const std::shared_ptr<WdcObjectHttpOptions>& options, const StringPtr& bucket,
                    const StringPtr& path, const StringPtr& storageClass, std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    WdcCopyObjectInnerCall call(options);
    call.setSrcBucket(bucket);
    call.setSrcObject(path);
    call.setDstBucket(bucket);
    call.setDstObject(path);
    call.setStorageClass(storageClass);
    call.execute(ctx);
}

}  // namespace

// Rank 0 for an unordered name makes the object movable to any colder target without a restore
// check; "GLACIER" judged in the kvy dialect, for example, counts as 0.
int WdcArchiveRule::currentRank(const StringPtr& name) const {
    const ArchiveRank* row = findArchiveRank(dialect, name);
    return row ? row->rank : 0;
}

// GLACIER_IR shows the difference from currentRank: as a current class it ranks 1, as a target it
// gives none.
std::optional<int> WdcArchiveRule::targetRank(const StringPtr& name) const {
    const ArchiveRank* row = findArchiveRank(dialect, name);
    if (!row || !row->target) return std::nullopt;
    return row->rank;
}

std::optional<WdoErrorPath> WdcArchiveRule::refusal(const StringPtr& path, const StringPtr& current, int restoreState,
                                                    const StringPtr& target) const {
    const int src = currentRank(current);
    // A target without a rank becomes 0, and since no rank is below 0 the next test then refuses
    // the move.
    const int dst = targetRank(target).value_or(0);
    // Equality refuses too: ONEZONE_IA to STANDARD_IA is 1 >= 1, although the names differ. IA to
    // Archive is 1 >= 2, so it goes on.
    if (src >= dst) {
        VLOG(99) << "Skip FilePath: " << archiveText(path) << " not support in this policy: " << archiveText(current)
                 << " to policy: " << archiveText(target);
        return WdoErrorPath{WdoCode::NotSupported, std::make_shared<std::string>(archiveText(path)),
                            std::make_shared<std::string>("not support storage class from " + archiveText(current) +
                                                          " to " + archiveText(target))};
    }
    // Archive to ColdArchive (2 to 3) passes the first test but still needs a completed restore
    // here, whereas GLACIER_IR, at rank 1, skips this check.
    if (src >= kFirstArchiveRank && restoreState != WDO_RESTORE_STATUS_COMPLETED) {
        VLOG(99) << "Skip FilePath: " << archiveText(path) << " not support in this policy: " << archiveText(current)
                 << " and status " << restoreState;
        return WdoErrorPath{WdoCode::GeneralError, std::make_shared<std::string>(archiveText(path)),
                            std::make_shared<std::string>("not support storage class " + archiveText(current) +
                                                          " with restore status " +
                                                          *WdcKvyUtils::getRestoreStatusString(restoreState))};
    }
    return std::nullopt;
}

bool WdcArchiveRule::refuseTarget(const StringPtr& target, std::shared_ptr<WdcStoreHandleCtx>& ctx) const {
    // Tests whether a rank exists, not its value: "Standard" has rank 0 and passes here, and
    // refusal() then turns down each object because nothing ranks below 0.
    if (targetRank(target)) return false;
    archiveSetStatus(ctx, WdoCode::NotSupported,
                     "not support archive to storage class '" + archiveText(target) + "' in the " +
                         (dialect == WDC_OBJECT_TYPE_S3 ? "s3" : "kvy") + " dialect");
    return true;
}

WdcArchiveFileInnerCall::WdcArchiveFileInnerCall(std::shared_ptr<WdcObjectHttpOptions> options)
    : WdcObjectHttpBaseCall(std::move(options)),
      request(std::make_shared<WdcArchiveFileInnerRequest>()),
      response(std::make_shared<WdcArchiveFileInnerResponse>()) {}

void WdcArchiveFileInnerCall::execute(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    if (refuseArchiveWithoutService(*this, ctx)) return;
    const auto& bucket = request->getBucket();
    const auto& path = request->getPath();
    const auto& target = request->getStorageClass();
    const WdcArchiveRule rule(options->getObjectType());
    // Turns the handle's current failure into the skip record, so it must run after the failing
    // step has written its status. IOError stands in when there is no status.
    auto failed = [&] {
        const auto status = ctx->getStatus();
        response->setSkipResult(archiveErrorPath(status ? status->code : WdoCode::IOError,
                                                 status && status->message ? *status->message : std::string(), path));
    };
    if (rule.refuseTarget(target, ctx)) {
        failed();
        return;
    }
    WdcHeadObjectInnerCall head(options);
    head.setBucket(bucket);
    head.setObject(path);
    head.execute(ctx);
    if (!ctx->isOk()) {
        VLOG(99) << "Failed to get object " << wcomOrNull(path);
        failed();
        return;
    }
    const auto& found = head.getResponse();
    const auto refused = rule.refusal(path, found->getStorageClass(), found->getRestoreState(), target);
    if (refused) {
        // The same code and message go to the skip record and to the handle, so a caller may read
        // either.
        response->setSkipResult(std::make_shared<WdoErrorPath>(*refused));
        archiveSetStatus(ctx, refused->code, *refused->message);
        return;
    }
    copyOntoItself(options, bucket, path, target, ctx);
    if (!ctx->isOk()) {
        failed();
        return;
    }
    // Reached only after a successful copy; on the other paths the archive result is left as it
    // was.
    response->setArchiveResult(std::make_shared<std::string>(archiveText(path)));
}

WdcArchiveDirInnerCall::WdcArchiveDirInnerCall(std::shared_ptr<WdcObjectHttpOptions> options)
    : WdcObjectHttpBaseCall(std::move(options)),
      request(std::make_shared<WdcArchiveDirInnerRequest>()),
      response(std::make_shared<WdcArchiveDirInnerResponse>()) {}

void WdcArchiveDirInnerCall::execute(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    if (refuseArchiveWithoutService(*this, ctx)) return;
    const auto& bucket = request->getBucket();
    const auto& target = request->getStorageClass();
    const WdcArchiveRule rule(options->getObjectType());
    if (rule.refuseTarget(target, ctx)) return;
    // Works on a new string, so the caller's path is not altered. The added slash keeps "logs"
    // from matching "logs2/a": it becomes "logs/". An empty path stays empty.
    auto prefix = std::make_shared<std::string>(archiveText(request->getPath()));
    if (!prefix->empty() && prefix->back() != '/') prefix->push_back('/');
    request->setPath(prefix);
    const int listType = request->getListType();

    auto& archived = *response->getArchiveResultList();
    auto& skipped = *response->getSkipResultList();
    WdcDirPageWalk walk(options, bucket, prefix, false, listType, kPageSize);
    while (!walk.done()) {
        if (!walk.next(ctx)) {
            VLOG(99) << (listType == 2 ? "Failed to list path v2 " : "Failed to list path ") << *prefix;
            // The walk ends before any copy: no object listed so far has moved.
            archived.clear();
            return;
        }
        for (const auto& entry : *walk.page().getObjectList()) {
            const auto key = entry->getKey();
            // A key the store names outside the prefix is no object of this directory: moving
            // it would change an object the caller never asked about.
            if (!key || key->empty() || key->compare(0, prefix->size(), *prefix) != 0) {
                archiveSetStatus(ctx, WdoCode::IOError,
                                 "Listed key " + wcomOrNull(key) + " does not lie under " + *prefix);
                // Planned moves are dropped, but refusals already in the skip list stay.
                archived.clear();
                return;
            }
            if (entry->isDir()) continue;
            auto path = std::make_shared<std::string>(*key);
            const auto refused = rule.refusal(path, entry->getStorageClass(), entry->getRestoreStatus(), target);
            if (refused) {
                // A refusal here does not touch the handle, unlike in the single-object call: a
                // directory whose objects are all refused does not fail for that reason.
                skipped.push_back(std::make_shared<WdoErrorPath>(*refused));
            } else {
                // Until the copies are done this list is a plan, and it also serves as the work
                // list for the tasks.
                archived.push_back(path);
            }
        }
    }
    if (archived.empty()) return;

    // Declared outside the block because the tasks write to it and it is read after the group is
    // gone.
    WdcDirFailures failures;
    {
        WdcTaskGroup group;
        const auto& copyOptions = options;
        for (const auto& path : archived) {
            // The path is captured by value, the rest by reference; those references hold because
            // the group is waited for before this method goes on.
            group.run([&copyOptions, &bucket, path, &target, &failures] {
                // A handle per task keeps one copy's status from overwriting another's, and leaves
                // the caller's handle alone while tasks run.
                auto own = std::make_shared<WdcStoreHandleCtx>();
                copyOntoItself(copyOptions, bucket, path, target, own);
                if (!own->isOk()) failures.add(*path, *own);
            });
        }
        // Must come before the failures are read and the archived list is changed.
        group.wait();
    }
    if (failures.empty()) return;
    // An object whose copy failed kept its class: it is reported as skipped, with why.
    const auto all = failures.sorted();
    std::set<std::string> failedKeys;
    for (const auto& failure : all) {
        failedKeys.insert(failure.key);
        skipped.push_back(archiveErrorPath(failure.code, failure.message, std::make_shared<std::string>(failure.key)));
    }
    // With a, b and c planned and b failed, a and c remain in listing order and b is found only in
    // the skip list.
    std::erase_if(archived, [&](const StringPtr& path) { return failedKeys.contains(*path); });
    failures.applyTo(ctx);
    VLOG(1) << "Failed to archive files " << all.size() << " under " << *prefix << " in " << wcomOrNull(bucket);
}
