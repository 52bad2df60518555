/*
 * Restores, unarchives or tags what lies at a path, as one object or as a whole directory. Each
 * execute opens the frame, refuses bad arguments or an unsupported dialect, and only then asks for
 * the path's status, which picks the directory call or the single-object call. Restore and
 * unarchive hand back lists of done and skipped keys even when the inner call failed, so the
 * handle must be read beside them. Tagging has only a flag, set when the handle is still OK.
 */
#include "wirax-cloud/ccapi/meta/WdcStorageClassCalls.h"

#include <memory>
#include <string>

#include "wirax-cloud/ccapi/common/WdcObjectStatus.h"
#include "wirax-cloud/ccapi/common/WdcStoreContext.h"
#include "wirax-cloud/ccapi/meta/WdcMetaCallFrame.h"
#include "wirax-cloud/ccapi/meta/WdcStatusKeys.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/meta/call/WdcGetFileStatusInnerCall.h"
#include "wirax-cloud/core/meta/call/WdcGetFileStatusInnerResponse.h"
#include "wirax-cloud/core/meta/call/WdcStorageClassInnerCalls.h"
#include "wirax-cloud/core/object/call/WdcKvyPutObjectTaggingCall.h"
#include "wirax-cloud/core/object/call/WdcRestoreObjectInnerCall.h"
#include "wirax-store/core/WdoRestoreResult.h"
#include "wirax-store/core/WdoStatus.h"
#include "wirax-store/core/WdoUnarchiveResult.h"

namespace {

using StringPtr = std::shared_ptr<std::string>;
constexpr std::string_view kRestoreTierKey = "WDO_SET_STORAGE_POLICY_OPTS_RESTORE_TIER";

// The path's status; null with the lookup's failure on the handle.
std::shared_ptr<WdcGetFileStatusInnerResponse> statusOf(WdcMetaCallFrame& frame, const WdcStatusKeys& keys) {
    // A response missing after a successful lookup is turned into an internal error, so a null
    // return goes together with a failed handle and callers can simply return.
    auto status = wdcStatusLookup(frame, frame.key(), keys);
    status->execute(frame.handle());
    if (!frame.ok()) return nullptr;
    auto response = status->getResponse();
    if (!response) frame.handle()->setError(WdoCode::InternalError, "response is null");
    return response;
}

// Used after the directory branch and before the single-object call. True means the refusal is on
// the handle and the caller must stop; its result then stays as it was set at the start.
bool refusedSymlink(WdcMetaCallFrame& frame, const WdcGetFileStatusInnerResponse& status, const char* message) {
    if (!status.getIsSymlink()) return false;
    frame.handle()->setError(WdoCode::NotSupported, message);
    return true;
}

void refuse(WdcMetaCallFrame& frame, int code, std::string message) {
    frame.handle()->setStatus(
        std::make_shared<WdcObjectStatus>(code, std::make_shared<std::string>(std::move(message))));
}

}  // namespace

void WdcRestoreCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    result = nullptr;
    WdcMetaCallFrame frame(ctx, options);
    WdcStatusKeys keys;
    if (!wdcOpened(frame, options, keys)) return;
    // The tier is kept non-null throughout: it starts as an empty string, and a null left by the
    // read is replaced by one. The refusal message and the copies made for the inner calls
    // dereference it without a test.
    auto tier = std::make_shared<std::string>();
    if (options->contains(std::string(kRestoreTierKey))) {
        WdoOperationOptions::readIntoField(*options, frame.handle(), std::string(kRestoreTierKey), tier);
        if (!tier) tier = std::make_shared<std::string>();
    }
    const int32_t days = options->days;
    frame.begin("Restore " + frame.keyInBucket() + " days " + std::to_string(days));
    // Both reach the request body: checked before anything is sent.
    if (days < 1) {
        refuse(frame, WdoCode::InvalidArgument, "Restore days must be at least 1: " + std::to_string(days));
        return;
    }
    if (!WdcStorageClassRules::knownTier(tier)) {
        refuse(frame, WdoCode::InvalidArgument, "Unknown restore tier: " + *tier);
        return;
    }
    auto status = statusOf(frame, keys);
    if (!status) return;
    auto outcome = std::make_shared<WdoRestoreResult>();
    if (status->getIsFolder()) {
        auto inner = frame.make<WdcRestoreDirInnerCall>();
        inner->setBucket(frame.bucket());
        // The directory call gets its own copy of the key, so a change it makes to its path cannot
        // reach the frame's key.
        inner->setPath(std::make_shared<std::string>(*frame.key()));
        inner->setDays(days);
        inner->setTier(std::make_shared<std::string>(*tier));
        inner->setListType(frame.listType());
        inner->execute(frame.handle());
        // The lists are taken without looking at the handle, so a directory run that ended in
        // failure still tells the caller which keys were asked for and which were skipped.
        outcome->restoreResultList = inner->getResponse()->getRestoreResultList();
        outcome->skipResultList = inner->getResponse()->getSkipResultList();
        result = outcome;
        return;
    }
    if (refusedSymlink(frame, *status, "not support restore symlink")) return;
    auto inner = frame.make<WdcRestoreObjectInnerCall>();
    inner->setBucket(frame.bucket());
    inner->setObject(frame.key());
    inner->setDays(days);
    inner->setTier(std::make_shared<std::string>(*tier));
    inner->execute(frame.handle());
    // One object gives one entry in one of the two lists. A failure with code 4001, say, adds the
    // key with 4001 and its message to the skip list, while the handle keeps that same failing
    // status.
    if (frame.ok()) {
        outcome->restoreResultList->push_back(std::make_shared<std::string>(*frame.key()));
    } else {
        auto failure = frame.handle()->getStatus();
        outcome->skipResultList->push_back(std::make_shared<WdoErrorPath>(
            WdoErrorPath{failure->code, std::make_shared<std::string>(*frame.key()), failure->message}));
    }
    result = outcome;
}

void WdcUnarchiveCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    result = nullptr;
    WdcMetaCallFrame frame(ctx, options);
    WdcStatusKeys keys;
    if (!wdcOpened(frame, options, keys)) return;
    frame.begin("Unarchive " + frame.keyInBucket());
    // Stands before the class code is mapped, so a store of another dialect gets this refusal
    // whatever code the record holds.
    if (frame.refuseUnlessKvy("Unarchive")) return;
    // The record's numeric code becomes the class name that the inner calls send. Null and empty
    // both mean that the code names no class, and the refusal shows the number itself.
    const auto target = WdcStoreContext::fromStorageClass(options->storageClass);
    if (!target || target->empty()) {
        refuse(frame, WdoCode::NotSupported,
               "Unknown storage class code: " + std::to_string(static_cast<int>(options->storageClass)));
        return;
    }
    auto status = statusOf(frame, keys);
    if (!status) return;
    auto outcome = std::make_shared<WdoUnarchiveResult>();
    if (status->getIsFolder()) {
        auto inner = frame.make<WdcUnarchiveDirInnerCall>();
        inner->setBucket(frame.bucket());
        inner->setPath(std::make_shared<std::string>(*frame.key()));
        inner->setStorageClass(target);
        inner->setListType(frame.listType());
        inner->execute(frame.handle());
        outcome->unarchiveResultList = inner->getResponse()->getUnarchiveResultList();
        outcome->skipResultList = inner->getResponse()->getSkipResultList();
        result = outcome;
        return;
    }
    if (refusedSymlink(frame, *status, "not support unarchive symlink")) return;
    auto inner = frame.make<WdcUnarchiveFileInnerCall>();
    inner->setBucket(frame.bucket());
    inner->setPath(frame.key());
    inner->setStorageClass(target);
    inner->execute(frame.handle());
    const auto& answer = *inner->getResponse();
    // There are three outcomes: success lists the moved key, a failure with a non-zero skip code
    // lists the skipped one, and any other failure leaves both lists empty, so that only the
    // handle tells of it.
    if (frame.ok()) {
        outcome->unarchiveResultList->push_back(answer.getUnarchiveResult());
    } else if (answer.getSkipResult() && answer.getSkipResult()->code != 0) {
        outcome->skipResultList->push_back(answer.getSkipResult());
    }
    result = outcome;
}

void WdcPutTaggingCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    result = false;
    WdcMetaCallFrame frame(ctx, options);
    WdcStatusKeys keys;
    if (!wdcOpened(frame, options, keys)) return;
    frame.begin("PutTagging " + frame.keyInBucket());
    if (frame.refuseUnlessKvy("PutTagging")) return;
    auto status = statusOf(frame, keys);
    if (!status) return;
    // Both branches leave their outcome on the frame's handle, so the one check after them covers
    // the directory and the single object alike.
    if (status->getIsFolder()) {
        auto inner = frame.make<WdcPutDirTaggingInnerCall>();
        inner->setBucket(frame.bucket());
        inner->setObject(std::make_shared<std::string>(*frame.key()));
        inner->setListType(frame.listType());
        inner->setTagPair(options->tags);
        inner->execute(frame.handle());
    } else {
        if (refusedSymlink(frame, *status, "not support put tagging symlink")) return;
        auto inner = frame.make<WdcKvyPutObjectTaggingCall>();
        inner->setBucket(frame.bucket());
        inner->setObject(frame.key());
        inner->setTagPair(options->tags);
        inner->execute(frame.handle());
    }
    if (!frame.ok()) return;
    result = true;
    frame.succeed("Successfully PutTagging " + frame.keyInBucket());
}
