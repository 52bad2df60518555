/*
 * Brings the stored objects behind a file, or behind each file in a tree, to the storage class
 * that a policy name stands for, or asks the store to restore them. doRun validates the arguments,
 * opens the store and keeps the target class and days in members, which setStorageClass needs
 * before it is called. For each file that method resolves the normal and delta blocks and applies
 * an ObjectStep to them. Shared counters collect the results, and a recursive run prints them at
 * the end.
 */
#include "wfs-tools-nextarch/wiraxfsck/WfsFixStoragePolicyCommand.h"

#include <array>
#include <charconv>
#include <string_view>
#include <utility>

#include "wfs-client-nextarch/ccapi/common/WfsStoreContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"
#include "wfs-client-nextarch/core/http/WfsHttpOptions.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsBeCopyRequest.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsBeRestoreRequest.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsCloudBackendService.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsKvyBackend.h"
#include "wfs-tools-nextarch/common/WfsCmdBlockResolver.h"
#include "wfs-tools-nextarch/common/WfsCmdTreeWalker.h"
#include "wfs-tools-nextarch/common/WfsCommandOutput.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-base/core/WcomSecretMask.h"
#include "wirax-store/core/WdoFileStatus.h"
#include "wirax-store/core/WdoOperationOptions.h"
#include "wirax-store/core/WdoPath.h"
#include "wirax-store/core/WdoStrUtil.h"

namespace {

// A marker, not a storage class: ObjectStep compares its target with it to choose a restore
// instead of a copy.
constexpr std::string_view kRestore = "Restore";

// Both restored policies map to the same marker, so either one restores Archive and ColdArchive
// objects alike; the object's own class decides, not the policy name.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kPolicyClasses{{
    {"CLOUD_STD", "Standard"},
    {"CLOUD_IA", "IA"},
    {"CLOUD_AR", "Archive"},
    {"CLOUD_COLD_AR", "ColdArchive"},
    {"CLOUD_AR_RESTORED", kRestore},
    {"CLOUD_COLD_AR_RESTORED", kRestore},
}};

// A whole decimal number of 32 bits with an optional sign, and nothing else: "5x", " 5",
// "" and values out of range are refused, never cut short or wrapped.
bool parseDays(const std::string& text, int32_t& out) {
    std::string_view digits(text);
    // std::from_chars takes a minus sign but no plus sign, so one leading plus is removed by hand.
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    // Refuses what is left of "+", "++5" and "+-5"; without the last test "+-5" would be read as
    // -5. A plain "-5" passes here and is stopped by the minimum in doRun.
    if (digits.empty() || digits.front() == '+' || (digits.front() == '-' && text.front() == '+')) return false;
    int32_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) return false;
    // Written only on success, so a refused text leaves the caller's value as it was.
    out = value;
    return true;
}

// For log and error texts: masks secrets in the URL and puts a fixed text in place of a null one,
// which would otherwise be dereferenced.
std::string shown(const std::shared_ptr<std::string>& url) {
    return url ? WcomSecretMask::maskUrlSecrets(*url) : std::string(kWcomNullText);
}

// Gives an empty string when the status has no path or the path has no text; `status` itself must
// not be null.
std::string pathOf(const std::shared_ptr<WdoFileStatus>& status) {
    auto text = status->path ? status->path->toString() : nullptr;
    return text ? *text : std::string();
}

// A restore or copy the store refused: its own message (or its code), as not-found or IO error.
std::shared_ptr<WfsStatus> requestFailure(const std::shared_ptr<WfsStatus>& result) {
    const std::string message = result->getMessage().empty()
                                    ? "Code=" + std::to_string(static_cast<int>(result->getCode()))
                                    : result->getMessage();
    return std::make_shared<WfsStatus>(
        result->getCode() == WfsCode::FileNotFound ? WfsCode::FileNotFound : WfsCode::IOError, message);
}

// The per-object step: moves one block object to `target`, or restores it.
class ObjectStep {
public:
    // setStorageClass builds one step per file and uses it for all blocks of that file. `target`
    // and `backend` must not be null, as both are dereferenced unchecked; `options` may be.
    ObjectStep(std::shared_ptr<std::string> target, int32_t days, std::shared_ptr<WfsKvyBackend> backend,
               std::shared_ptr<WdoOperationOptions> options)
        : target(std::move(target)), days(days), backend(std::move(backend)), options(std::move(options)) {}

    std::shared_ptr<WfsStatus> operator()(const std::shared_ptr<WfsKvyFileStatus>& object) const {
        if (!object->path || object->path->empty()) return WfsStatus::IOError("Object path is empty");
        // A non-null result is itself the failure to return; null means that the checks can go on.
        if (auto unread = WfsKvyBackend::unreadClass(*object)) return unread;
        const auto& current = object->storageClass;
        // This case also has an empty class, so it must come before the plain empty test, or its
        // more exact message would be lost.
        if ((!current || current->empty()) && object->unknownClass) {
            return WfsStatus::IOError(WfsKvyBackend::unknownClassMessage(*object));
        }
        if (!current || current->empty()) return WfsStatus::IOError("Current storage class info is empty");
        // Must come before the class comparison and the copy: the marker matches no real class, so
        // it would otherwise be sent to the store as the new storage class.
        if (WdoStrUtil::equalsIgnoreCase(*target, std::string(kRestore))) return restore(object);
        // Counts as a success without any request, so a repeated run sends no copy for objects
        // that were already moved.
        if (WdoStrUtil::equalsIgnoreCase(*current, *target)) {
            VLOG(99) << "Object is already in target storage class " << *target
                     << ", object path: " << shown(object->path);
            return WfsStatus::OK();
        }
        // The object is copied onto itself with only its class changed: its metadata and tags
        // come from the source, as the store copies them when no directive says otherwise.
        auto request = std::make_shared<WfsBeCopyRequest>(object->path, object->path);
        request->storageClass = target;
        request->options = freshOptions();
        auto result = backend->copyFile(request);
        if (!result->ok()) return requestFailure(result);
        VLOG(99) << "Successfully copy object " << shown(object->path) << " with storage class from " << *current
                 << " to " << *target;
        return WfsStatus::OK();
    }

private:
    // Accepts objects in the two archive classes only. An object in Standard or IA gives an error,
    // which the caller counts as a failed block.
    std::shared_ptr<WfsStatus> restore(const std::shared_ptr<WfsKvyFileStatus>& object) const {
        const auto& current = *object->storageClass;
        if (!WdoStrUtil::equalsIgnoreCase(current, "Archive") && !WdoStrUtil::equalsIgnoreCase(current, "ColdArchive"))
            return WfsStatus::IOError("Cannot restore object " + shown(object->path) + " from " + current);
        auto request = std::make_shared<WfsBeRestoreRequest>();
        request->path = object->path;
        request->days = days;
        request->options = freshOptions();
        auto result = backend->restoreObject(request);
        // A restore the store is already running is what was asked for.
        if (!result->ok() && result->getMessage().find("RestoreAlreadyInProgress") != std::string::npos) {
            VLOG(99) << "Object " << shown(object->path) << " is already being restored";
            return WfsStatus::OK();
        }
        // Must stay below the test of the message text; above it, a restore that is already
        // running would be reported as a failure.
        if (!result->ok()) return requestFailure(result);
        VLOG(99) << "Successfully restore object " << shown(object->path) << " storage class " << current;
        return WfsStatus::OK();
    }

    // Each request gets an options object of its own, built from the shared ones, or a default one
    // when there are none.
    std::shared_ptr<WdoOperationOptions> freshOptions() const {
        return options ? std::make_shared<WdoOperationOptions>(options) : std::make_shared<WdoOperationOptions>();
    }

    std::shared_ptr<std::string> target;
    // Read by restore() only; a copy takes no notice of it.
    int32_t days;
    std::shared_ptr<WfsKvyBackend> backend;
    std::shared_ptr<WdoOperationOptions> options;
};

}  // namespace

WfsFixStoragePolicyCommand::WfsFixStoragePolicyCommand() : WfsCommandBase(0) {}

std::shared_ptr<WfsCommandBase::WordList> WfsFixStoragePolicyCommand::getOptions() {
    return makeWordList({"-recursively"});
}

std::shared_ptr<WfsCommandBase::WordList> WfsFixStoragePolicyCommand::getParams() {
    return makeWordList({"-path", "-policy", "-restoreDays"});
}

std::shared_ptr<std::string> WfsFixStoragePolicyCommand::getStorageClass(const std::string& policyName) {
    for (const auto& [policy, storage] : kPolicyClasses)
        if (WdoStrUtil::equalsIgnoreCase(policyName, std::string(policy)))
            return std::make_shared<std::string>(storage);
    // An unknown name gives an empty string, not null, so doRun can test it with empty() straight
    // away.
    return std::make_shared<std::string>();
}

std::shared_ptr<WfsStatus> WfsFixStoragePolicyCommand::doRun() {
    auto path = getParam("-path");
    auto policy = getParam("-policy");
    auto days = getParam("-restoreDays");
    const bool recursively = checkOption("-recursively");
    if (!path || path->empty()) return WfsStatus::InvalidArgument("Argument path is empty.");
    if (!policy || policy->empty()) return WfsStatus::InvalidArgument("Argument policy is empty.");
    // Stands when -restoreDays is missing or empty, and passes the minimum check below.
    int32_t parsedDays = 1;
    if (days && !days->empty() && !parseDays(*days, parsedDays))
        return WfsStatus::InvalidArgument("restore days must be a number but received " + shownWord(*days));
    // A value below 1 can only come from a parsed text, since the default is 1, so `days` is not
    // null when the message dereferences it.
    if (parsedDays < 1)
        return WfsStatus::InvalidArgument("restore days must be at least 1 but received " + shownWord(*days));
    auto target = getStorageClass(*policy);
    if (target->empty()) return WfsStatus::InvalidArgument("not supported storage policy " + shownWord(*policy));
    std::shared_ptr<WfsStoreSystem> store;
    auto status = initFileSystem(path, store);
    if (!status->ok()) return status;
    // setStorageClass reads these three members, so they must be set before either branch below
    // calls it.
    storeSystem = store;
    storageClass = target;
    restoreDays = parsedDays;

    // A single file reports through its status alone; no summary is printed.
    if (!recursively) {
        std::shared_ptr<WdoFileStatus> fileStatus;
        status = getFileStatus(storeSystem, path, fileStatus);
        if (!status->ok()) return status;
        if (!fileStatus)
            return WfsStatus::IOError("No status returned for " +
                                      escapeControls(WcomSecretMask::maskUrlSecrets(*path)));
        // Type 1 marks a directory, refused here and skipped in the walk below.
        if (fileStatus->type == 1) return WfsStatus::IOError("Path is a directory");
        return setStorageClass(fileStatus);
    }

    WfsCmdTreeWalker walker(storeSystem, path);
    status = walker.init();
    if (!status->ok()) return status;
    std::shared_ptr<WfsStatus> firstFailure;
    while (walker.hasNext()) {
        std::shared_ptr<WdoFileStatus> entry;
        status = walker.next(entry);
        // The walk may also end here, after hasNext() said there was more. Any other error from
        // the walker stops the run at once, without a summary, and changes already made to earlier
        // files stay.
        if (status->getCode() == WfsCode::EndOfFile) break;
        if (!status->ok()) return status;
        if (entry->type == 1) continue;
        auto result = setStorageClass(entry);
        // A failed file does not stop the walk; only the first reason is kept, for the final
        // status.
        if (!result->ok() && !firstFailure) firstFailure = result;
    }
    const std::string summary =
        "FixStoragePolicy finished recursively to\n\tpath: " + escapeControls(WcomSecretMask::maskUrlSecrets(*path)) +
        "\n\tpolicy: " + shownWord(*policy) + "\n\tprocessed file num: " + std::to_string(processedFileNum.load()) +
        "\n\tfailed file num: " + std::to_string(failedFileNum.load()) +
        "\n\tprocessed normal block num: " + std::to_string(processedNormalBlockNum.load()) +
        "\n\tfailed normal block num: " + std::to_string(failedNormalBlockNum.load()) +
        "\n\tprocessed delta block num: " + std::to_string(processedDeltaBlockNum.load()) +
        "\n\tfailed delta block num: " + std::to_string(failedDeltaBlockNum.load());
    // A summary that cannot be written fails the run first: its counts are lost.
    if (!WfsCommandOutput::printLine(summary)) {
        return WfsCommandOutput::failure();
    }
    // The summary counts every failure; the run still fails when any file did, with the
    // first file's reason.
    return firstFailure ? firstFailure : WfsStatus::OK();
}

std::shared_ptr<WfsStatus> WfsFixStoragePolicyCommand::setStorageClass(
    const std::shared_ptr<WdoFileStatus>& fileStatus) {
    ++processedFileNum;
    // An empty file counts as processed and succeeds before any block is looked up.
    if (fileStatus->size == 0) return WfsStatus::OK();
    const std::string path = pathOf(fileStatus);
    const std::string shownPath = WcomSecretMask::maskUrlSecrets(path);
    // The range from 0 to the file's size covers the whole file.
    WfsCmdBlockResolver resolver(storeSystem, std::make_shared<std::string>(path), 0, fileStatus->size);
    auto status = resolver.init();
    if (!status->ok()) {
        // The early returns skip the count at the end of the method, so each has to count the
        // failed file itself.
        ++failedFileNum;
        LOG(WARNING) << "Failed to parse file blocks for " << shownPath << ", size: " << fileStatus->size
                     << ", error: " << status->toString();
        return status;
    }
    auto context = storeSystem->getWfsStoreContext();
    auto service = context ? context->getBackendService() : nullptr;
    auto backend = service ? service->getKvyBackend() : nullptr;
    if (!backend) {
        ++failedFileNum;
        return WfsStatus::Corruption("the store has no block store to reach the objects of " + shownPath);
    }
    const ObjectStep step(storageClass, restoreDays, backend,
                          context->getWfsHttpOptions(nullptr, false)->getOperationOptions());

    std::shared_ptr<WfsStatus> result = WfsStatus::OK();
    // Goes through every block of one list even after a failure, and keeps the first failure in
    // `result`. With three blocks of which the second fails, `processed` grows by 3 and `failed`
    // by 1.
    auto visit = [&](const WfsCmdBlockResolver::Locations& locations, std::atomic<int64_t>& processed,
                     std::atomic<int64_t>& failed, const char* kind) {
        for (const auto& location : *locations) {
            ++processed;
            auto applied = resolver.apply(location, step);
            if (applied->ok()) continue;
            LOG(WARNING) << "Failed to setStorageClass for " << shownPath << ", size: " << fileStatus->size << ", "
                         << kind << " block path: " << shown(location) << ", error: " << applied->toString();
            ++failed;
            if (result->ok()) result = applied;
        }
    };
    // Normal blocks go first, so when both kinds fail the file's status names the failure of a
    // normal block.
    visit(resolver.getNormalBlockLocations(), processedNormalBlockNum, failedNormalBlockNum, "normal");
    visit(resolver.getDeltaBlockLocations(), processedDeltaBlockNum, failedDeltaBlockNum, "delta");
    // One count per file, however many of its blocks failed.
    if (!result->ok()) ++failedFileNum;
    return result;
}
