/*
 * Asks the object store to bring archived block data back, for one object or for each object
 * listed directly below a directory key. doRun validates the parameters, opens the file system and
 * reads the key's status, then passes that status, or page after page of listed entries, to
 * restoreBlock. restoreBlock chooses from class and restore state whether to send a request, and
 * leaves its result in two counters instead of returning it. doRun therefore has to set backend,
 * operationOptions and restoreDays before the first object is handled, and builds the final status
 * from the counters and any listing failure.
 */
#include "wfs-tools-nextarch/wiraxfsck/WfsRestoreBlockCommand.h"

#include <algorithm>
#include <vector>

#include "wfs-client-nextarch/ccapi/common/WfsStoreContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"
#include "wfs-client-nextarch/core/http/WfsHttpOptions.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsBeGetStatusRequest.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsBeListRequest.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsBeRestoreRequest.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsCloudBackendService.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsKvyBackend.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsKvyFileStatus.h"
#include "wfs-tools-nextarch/common/WfsCommandOutput.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomFastUrl.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-base/core/WcomPageMarkerGuard.h"
#include "wirax-base/core/WcomSecretMask.h"
#include "wirax-store/core/WdoOperationOptions.h"
#include "wirax-store/core/WdoStrUtil.h"

namespace {

constexpr int32_t kListPageSize = 1000;
// The defaults hold when -restoreDays is missing; the maxima cap a value that was given.
// restoreBlock picks between the two pairs by the class of the object.
constexpr int32_t kArchiveDefaultDays = 7;
constexpr int32_t kColdArchiveDefaultDays = 30;
constexpr int32_t kArchiveMaxDays = 7;
constexpr int32_t kColdArchiveMaxDays = 365;

std::shared_ptr<WfsStatus> ioError(const std::string& message) { return WfsStatus::IOError(message); }

// Texts from the object store (keys, messages) on one line each, never as terminal controls.
std::string textOf(const std::shared_ptr<std::string>& value) {
    return value ? WfsCommandBase::escapeControls(*value) : std::string(kWcomNullText);
}

bool isEmpty(const std::shared_ptr<std::string>& value) { return !value || value->empty(); }

// A URI as a line may show it: user info hidden, and one short line whatever it holds.
std::string shownUri(const std::string& uri) { return WfsCommandBase::shownWord(WcomSecretMask::maskUrl(uri)); }

// Every line on one line with no control byte: the store's texts in it were bounded where
// they entered its messages, and the paths and classes the command names print whole.
void printLine(const std::string& line) { WfsCommandOutput::printLine(WfsCommandBase::escapeControls(line)); }

}  // namespace

WfsRestoreBlockCommand::WfsRestoreBlockCommand() : WfsCommandBase(0) {}

std::shared_ptr<WfsCommandBase::WordList> WfsRestoreBlockCommand::getOptions() { return makeWordList({}); }

std::shared_ptr<WfsCommandBase::WordList> WfsRestoreBlockCommand::getParams() {
    return makeWordList({"-tqrUri", "-block", "-restoreDays"});
}

// The test looks for the error name in the message text, not at the code, so it works only while
// the store's own error name reaches the message. A null result or a null message gives false,
// which callers treat as an ordinary refusal.
bool WfsRestoreBlockCommand::isRestoreInProgress(const std::shared_ptr<WfsStatus>& result) {
    return result && !result->ok() && result->message &&
           result->message->find("RestoreAlreadyInProgress") != std::string::npos;
}

std::string WfsRestoreBlockCommand::shownClass(const WfsKvyFileStatus& status) {
    if (!isEmpty(status.storageClass)) return *status.storageClass;
    if (status.unknownClass) return serviceText(*status.unknownClass);
    return kWcomNullText;
}

std::string WfsRestoreBlockCommand::unreadClassLine(const WfsKvyFileStatus& status, const std::string& path) {
    const auto unread = WfsKvyBackend::unreadClass(status);
    return unread ? "Failed to restore " + path + ", " + unread->getMessage() : std::string();
}

// All parameter checks come before initFileSystem, so bad input is refused before anything is
// opened or requested.
std::shared_ptr<WfsStatus> WfsRestoreBlockCommand::doRun() {
    auto block = getParam("-block");
    if (isEmpty(block)) {
        return ioError("-block should be set");
    }
    // The key is resolved from the bucket root further down, so a full URL or a path with a
    // leading slash is refused here. front() relies on the empty check above.
    if (WdoStrUtil::contains(*block, "://") || block->front() == '/') {
        LOG(WARNING) << "Invalid block " << shownUri(*block) << ", should be .tqrdata/hosts ";
        return ioError("-block should be .tqrdata/hosts");
    }
    auto uri = getParam("-tqrUri");
    if (isEmpty(uri)) {
        return ioError("-tqrUri should not be empty");
    }
    if (!WcomFastUrl(*uri).isValid()) {
        return ioError("Invalid url " + shownUri(*uri));
    }
    // Kept as text in the field: it is only validated here, and restoreBlock parses it again for
    // each object because the cap depends on that object's class. A missing value leaves days at
    // 0, which is why the range check below tests for emptiness again.
    restoreDays = getParam("-restoreDays");
    int32_t days = 0;
    if (!isEmpty(restoreDays) && !parseWholeNumber(*restoreDays, days)) {
        return ioError("restore days must be a number but received " + shownWord(*restoreDays));
    }
    // A restore of no days or fewer would leave the store to pick its own count, or nothing.
    if (!isEmpty(restoreDays) && days < 1) {
        return WfsStatus::InvalidArgument("restore days must be at least 1 but received " + shownWord(*restoreDays));
    }

    std::shared_ptr<WfsStoreSystem> storeSystem;
    auto status = initFileSystem(uri, storeSystem);
    if (!status->ok()) {
        return status;
    }
    auto storeContext = storeSystem->getWfsStoreContext();
    // Each step may yield null and passes it on, so the single test of backend covers all three.
    // Past it, storeContext and service are known to be set.
    auto service = storeContext ? storeContext->getBackendService() : nullptr;
    backend = service ? service->getKvyBackend() : nullptr;
    if (!backend) {
        return ioError("the file system has no object store for its block data");
    }
    operationOptions = storeContext->getWfsHttpOptions(nullptr, false)->getOperationOptions();
    const auto freshOptions = [this] { return std::make_shared<WdoOperationOptions>(operationOptions); };

    auto url = service->getKvyFullPathWithFullKey(*block);
    auto found = std::make_shared<WfsKvyFileStatus>();
    auto statusRequest = std::make_shared<WfsBeGetStatusRequest>();
    statusRequest->path = url;
    // The request holds a plain pointer, so found has to outlive the call. It is also read after a
    // failed status, to tell an unreadable class from an unreadable object.
    statusRequest->fileStatus = found.get();
    statusRequest->lsExtended = true;
    statusRequest->options = freshOptions();
    status = backend->getStatus(statusRequest);
    // An object whose class could not be read fails its own line, as one listed below a
    // directory does.
    const bool classUnread = !status->ok() && found->classFailure && found->type == 1;
    if (!status->ok() && !classUnread) {
        return ioError("Failed to get status of " + textOf(url) + ": " + status->getMessage());
    }
    LOG(INFO) << "Start restore " << shownWord(*block);

    // Kept instead of returned at once, so that the final message can also say how many restores
    // failed before the listing broke off.
    std::shared_ptr<WfsStatus> listFailure;
    if (found->type == 1) {
        restoreBlock(found);
    } else if (found->type == 0) {
        // Every page to the end: a directory may hold many more objects than one page.
        std::shared_ptr<std::string> marker = std::make_shared<std::string>();
        // The block store's marker is its own: each must be new to this listing.
        WcomPageMarkerGuard guard(WcomPageMarkerGuard::Kind::kOpaque);
        while (true) {
            // New for each page, so that objects of an earlier page are not handled again. The
            // request refers to it by address, which holds because both live within one pass of
            // the loop.
            std::vector<std::shared_ptr<WfsKvyFileStatus>> entries;
            auto listRequest = std::make_shared<WfsBeListRequest>();
            listRequest->path = found->path;
            listRequest->recursive = false;
            // With details, so that each entry carries its storage class and restore state.
            listRequest->detail = true;
            listRequest->maxKeys = kListPageSize;
            listRequest->marker = marker;
            listRequest->options = freshOptions();
            listRequest->entries = &entries;
            auto listed = backend->list(listRequest);
            // The entries are handled before the listing's status is checked, so whatever a
            // failing page did deliver is still processed.
            for (const auto& entry : entries) {
                // A line that could not be written ends the walk, as any other failure does.
                if (auto lost = WfsCommandOutput::failure()) {
                    return lost;
                }
                restoreBlock(entry);
            }
            if (!listed->ok()) {
                listFailure = ioError("Failed to list " + textOf(found->path) + ", " + listed->getMessage());
                LOG(WARNING) << listFailure->getMessage();
                break;
            }
            if (!listRequest->truncated) {
                break;
            }
            // Asked only for a truncated page, since the last one needs no marker. A missing
            // marker counts as an empty one. Without this check a store that repeats a marker
            // would keep the loop going and have the same objects requested over and over.
            if (!guard.advance(listRequest->marker ? std::string_view(*listRequest->marker) : std::string_view())) {
                listFailure =
                    ioError("Failed to list " + textOf(found->path) + ", a truncated page " + guard.refusal());
                LOG(WARNING) << listFailure->getMessage();
                break;
            }
            marker = listRequest->marker;
        }
    } else {
        return ioError("Invalid file type " + std::to_string(found->type));
    }
    LOG(INFO) << "finish restore " << shownWord(*block);

    if (auto lost = WfsCommandOutput::failure()) {
        return lost;
    }
    // With a listing failure and 3 of 40 objects failed, the message reads "Failed to list ...;
    // failed to restore 3 of 40 objects of ..."; without the listing failure it starts at "Failed
    // to restore 3 of 40".
    if (restoresFailed > 0 || listFailure) {
        std::string message = listFailure ? listFailure->getMessage() : std::string();
        if (restoresFailed > 0) {
            message += std::string(message.empty() ? "Failed" : "; failed") + " to restore " +
                       std::to_string(restoresFailed) + " of " + std::to_string(objectsSeen) + " objects of " + *block;
        }
        return ioError(message);
    }
    return WfsStatus::OK();
}

void WfsRestoreBlockCommand::restoreBlock(const std::shared_ptr<WfsKvyFileStatus>& status) {
    // Counted before any decision, so the total in the final message includes objects that needed
    // no restore.
    ++objectsSeen;
    const std::string path = textOf(status->path);
    LOG(INFO) << "restore " << path;
    // An empty class would print as a directory's: the object's line fails instead.
    if (const auto unread = unreadClassLine(*status, path); !unread.empty()) {
        ++restoresFailed;
        printLine(unread);
        LOG(WARNING) << escapeControls(unread);
        return;
    }
    // A null class makes both flags false, and the object is then reported as not archived.
    const auto& storageClass = status->storageClass;
    const bool archive = storageClass && WdoStrUtil::equalsIgnoreCase(*storageClass, std::string("Archive"));
    const bool coldArchive = storageClass && WdoStrUtil::equalsIgnoreCase(*storageClass, std::string("ColdArchive"));
    if (!archive && !coldArchive) {
        const std::string line = "path " + path + " is in " + shownClass(*status);
        printLine(line);
        LOG(INFO) << escapeControls(line);
        return;
    }
    // The restore state matters only for the two archive classes, hence its place after the class
    // test. Neither state sends a request or counts as a failure.
    if (status->restoreState == 1) {
        printLine("path " + path + " is in restoring state ");
        return;
    }
    if (status->restoreState == 2) {
        printLine("restore path " + path + " is in restored");
        return;
    }
    // With -restoreDays 30 an Archive object gets min(30, 7) = 7 days and a ColdArchive object
    // min(30, 365) = 30. Without the parameter they get 7 and 30.
    int32_t days = archive ? kArchiveDefaultDays : kColdArchiveDefaultDays;
    if (!isEmpty(restoreDays)) {
        parseWholeNumber(*restoreDays, days);  // checked by doRun
        const int32_t most = archive ? kArchiveMaxDays : kColdArchiveMaxDays;
        days = std::min(days, most);
    }
    auto request = std::make_shared<WfsBeRestoreRequest>();
    // The request takes the path as the store gave it; the local path is escaped for display and
    // may differ.
    request->path = status->path;
    request->days = days;
    request->options = std::make_shared<WdoOperationOptions>(operationOptions);
    auto result = backend->restoreObject(request);
    if (result->ok()) {
        return;
    }
    if (isRestoreInProgress(result)) {
        // Another restore of this object started after its status was read.
        printLine("path " + path + " is in restoring state ");
        return;
    }
    ++restoresFailed;
    const std::string line = "Failed to restore " + path + ", errCode:" + std::to_string(result->code) +
                             ", errMsg: " + (result->message ? *result->message : kWcomNullText);
    printLine(line);
    LOG(WARNING) << escapeControls(line);
}
