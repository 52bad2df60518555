/*
 * Finds recent error manifests of unarchive copies below a fixed queue key and asks the object
 * store to restore the block named on each of their lines. doRun pages through the queue,
 * restoreTaskFile reads one manifest in chunks, and restoreTaskLine puts each line into a window
 * that lets several be in flight as coroutines. Each line collects its output and failure count in
 * its own LineReport, handed to the window when the line ends. A failed line or manifest does not
 * stop the walk: it is counted in the shared failures, from which outcome() makes the final
 * status. Options, time window and clock reading must be set before the walk, as every later step
 * reads them.
 */
#include "wfs-tools-nextarch/wiraxfsck/WfsRestoreBlocksCommand.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "coroutine/coro_io/ExecutorWrapper.h"
#include "coroutine/coro_io/blocking_pool.h"
#include "coroutine/coro_io/io_context_pool.h"
#include "coroutine/fluxcoro/Try.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"
#include "wfs-client-nextarch/core/http/WfsHttpOptions.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsBackendFileInputStream.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsBeGetStatusRequest.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsBeListRequest.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsBeOpenRequest.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsBeRestoreRequest.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsCloudBackendService.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsKvyBackend.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsKvyFileStatus.h"
#include "wfs-tools-nextarch/common/WfsCommandOutput.h"
#include "wfs-tools-nextarch/wiraxfsck/WfsOrderedLineWindow.h"
#include "wfs-tools-nextarch/wiraxfsck/WfsRestoreBlockCommand.h"
#include "wfs-tools-nextarch/wiraxfsck/WfsTaskManifestReader.h"
#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomFastUrl.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-base/core/WcomPageMarkerGuard.h"
#include "wirax-base/core/WcomSecretMask.h"
#include "wirax-store/core/WdoOperationOptions.h"
#include "wirax-store/core/WdoStrUtil.h"

namespace {

// Milliseconds in a day: 24 * 60 * 60 * 1000.
constexpr int64_t kDayMs = 86'400'000;
constexpr int32_t kDefaultDays = 2;
constexpr const char* kQueueKey = ".tqrdata/.sysinfo/task-queue/HSM/";
constexpr const char* kUnarchiveCopy = "unarchiveCopy";
constexpr const char* kErrorManifest = "_errorManifest";

// A URL or path as output and log lines show it: user info hidden, controls escaped.
std::string shown(const std::shared_ptr<std::string>& url) {
    return url ? WfsCommandBase::escapeControls(WcomSecretMask::maskUrl(*url)) : std::string(kWcomNullText);
}

// Takes the line as it is, because LineReport::say has already escaped it.
void printLine(const std::string& line) { WfsCommandOutput::printLine(line); }

// True when the object's class could not be read: its line then says why, and it counts
// as a failed restore (an empty class would print as a directory's).
bool classUnread(const WfsKvyFileStatus& objectStatus, WfsRestoreBlocksCommand::LineReport& report) {
    // This only adds the lines to the report. Raising the failure count is left to the caller, so
    // a new caller has to do that too.
    const std::string line = WfsRestoreBlockCommand::unreadClassLine(objectStatus, shown(objectStatus.path));
    if (line.empty()) {
        return false;
    }
    report.print(line);
    report.warning(line);
    return true;
}

}  // namespace

WfsRestoreBlocksCommand::WfsRestoreBlocksCommand() : WfsCommandBase(0) {}

void WfsRestoreBlocksCommand::lineFailed(const WfsStatus& status, const std::shared_ptr<std::string>& url,
                                         LineReport& report) {
    // The line names the block that failed on standard output too, not only in the log.
    const std::string line = "Failed to restore path " + shown(url) + ", errMsg: " + status.toString();
    report.print(line);
    report.warning(line);
    // One more failure for the line as a whole, on top of those of its slices. If 3 slices of a
    // directory were refused and the listing of its next page then failed, the report ends with 3
    // + 1 = 4.
    ++report.restoreFailures;
}

std::shared_ptr<WfsStatus> WfsRestoreBlocksCommand::statusUnread(const std::shared_ptr<WfsStatus>& status,
                                                                 const std::shared_ptr<std::string>& url,
                                                                 const WfsKvyFileStatus& objectStatus,
                                                                 LineReport& report) {
    // An object whose class could not be read: its line says so, as for an object listed
    // below a block's directory.
    if (objectStatus.classFailure && objectStatus.type == 1 && classUnread(objectStatus, report)) {
        ++report.restoreFailures;
        return WfsStatus::OK();
    }
    return WfsStatus::IOError("Failed to get status of " + shown(url) + ": " + status->getMessage());
}

// A report works in one of two ways: a direct one writes at once, any other keeps the lines with
// their kind until show(). Kept lines are still unescaped; escaping happens once, on the way out.
void WfsRestoreBlocksCommand::LineReport::say(Kind kind, std::string line) {
    if (!direct) {
        said.emplace_back(kind, std::move(line));
        return;
    }
    // One line each with no control byte: the store's texts were bounded where they entered
    // its messages, and the paths and classes the command names print whole.
    line = WfsCommandBase::escapeControls(line);
    switch (kind) {
        case Kind::kOut:
            printLine(line);
            break;
        case Kind::kInfo:
            LOG(INFO) << line;
            break;
        case Kind::kWarning:
            LOG(WARNING) << line;
            break;
    }
}

void WfsRestoreBlocksCommand::LineReport::print(std::string line) { say(Kind::kOut, std::move(line)); }
void WfsRestoreBlocksCommand::LineReport::info(std::string line) { say(Kind::kInfo, std::move(line)); }
void WfsRestoreBlocksCommand::LineReport::warning(std::string line) { say(Kind::kWarning, std::move(line)); }

// Replays the kept lines through a direct report in the order they were said, so printed and
// logged lines keep their sequence. The kept lines are not cleared, so a second call would write
// them again.
void WfsRestoreBlocksCommand::LineReport::show() const {
    LineReport now(true);
    for (const auto& [kind, line] : said) {
        now.say(kind, line);
    }
}

std::shared_ptr<WfsCommandBase::WordList> WfsRestoreBlocksCommand::getOptions() { return makeWordList({}); }

std::shared_ptr<WfsCommandBase::WordList> WfsRestoreBlocksCommand::getParams() {
    return makeWordList({"-tqrUri", "-days", "-restoreDays"});
}

// Two day counts are at work: -days limits how old a manifest may be to be read, -restoreDays says
// how long a restored object is asked to stay readable. Both are checked before the file system is
// opened.
std::shared_ptr<WfsStatus> WfsRestoreBlocksCommand::doRun() {
    const auto uri = getParam("-tqrUri");
    if (!uri || uri->empty()) {
        return std::make_shared<WfsStatus>(WdoCode::ArgumentError, "-tqrUri should be set");
    }
    if (!WcomFastUrl(*uri).isValid()) {
        return std::make_shared<WfsStatus>(WdoCode::ArgumentError,
                                           "-tqrUri is invalid: " + shownWord(WcomSecretMask::maskUrl(*uri)));
    }
    // Numbers that are not whole numbers are refused rather than read as some default.
    // A window of no days selects no manifest, and a restore of no days leaves the count to
    // the store: both are refused rather than run as a silent no-op or a default.
    int32_t days = kDefaultDays;
    if (const auto text = getParam("-days"); text && !text->empty()) {
        if (!parseWholeNumber(*text, days)) {
            return std::make_shared<WfsStatus>(WdoCode::ArgumentError,
                                               "-days must be a whole number but received " + shownWord(*text));
        }
        if (days < 1) {
            return WfsStatus::InvalidArgument("-days must be at least 1 but received " + shownWord(*text));
        }
    }
    if (const auto text = getParam("-restoreDays"); text && !text->empty()) {
        int32_t value = 0;
        if (!parseWholeNumber(*text, value)) {
            return std::make_shared<WfsStatus>(WdoCode::ArgumentError,
                                               "-restoreDays must be a whole number but received " + shownWord(*text));
        }
        if (value < 1) {
            return WfsStatus::InvalidArgument("-restoreDays must be at least 1 but received " + shownWord(*text));
        }
        // Stays unset when the parameter is missing or empty, and restoreRequestFor then uses the
        // default of the object's class.
        restoreDays = value;
    }
    std::shared_ptr<WfsStoreSystem> storeSystem;
    auto status = initFileSystem(uri, storeSystem);
    if (!status->ok()) {
        return status;
    }
    const auto context = storeSystem->getWfsStoreContext();
    const auto backendService = context ? context->getBackendService() : nullptr;
    if (!backendService || !backendService->getKvyBackend()) {
        return WfsStatus::IOError("the store of " + shown(uri) + " has no block store");
    }
    operationOptions = context->getWfsHttpOptions(nullptr, false)->getOperationOptions();
    const auto queueUrl = backendService->getKvyFullPath(kQueueKey, false);
    LOG(INFO) << "start restore " << shown(queueUrl);
    // The default of 2 days gives 172,800,000 ms. The arithmetic is 64-bit, as 25 days already
    // make 2,160,000,000 ms, more than an int32_t can hold.
    windowMs = static_cast<int64_t>(days) * kDayMs;
    // Read once for the whole run, so that every manifest is measured against the same moment
    // however long the earlier ones took.
    now = CommonTimer::currentTimeMillis();

    std::shared_ptr<std::string> marker = std::make_shared<std::string>();
    // The block store's marker is its own: each must be new to this listing.
    WcomPageMarkerGuard guard(WcomPageMarkerGuard::Kind::kOpaque);
    while (true) {
        std::vector<std::shared_ptr<WfsKvyFileStatus>> entries;
        auto request = std::make_shared<WfsBeListRequest>();
        request->path = queueUrl;
        // The whole tree below the queue key is listed, since manifests are recognised by their
        // path and not by their depth. Details are not asked for: restoreTaskFile needs just path,
        // length and modification time.
        request->recursive = true;
        request->detail = false;
        request->maxKeys = 1000;
        request->marker = marker;
        request->options = freshOptions();
        request->entries = &entries;
        const auto used = marker;
        status = backendService->getKvyBackend()->list(request);
        // A queue that does not exist means there is no work, not an error. Leaving by break still
        // goes through outcome(), so failures counted on earlier pages are not lost.
        if (!status->ok() && status->code == WdoCode::FileNotFound) {
            LOG(INFO) << "File " << shown(queueUrl) << " not found";
            break;
        }
        if (!status->ok()) {
            const std::string message =
                "Failed to list " + shown(queueUrl) + ", errCode " + std::to_string(status->code) +
                ", errMsg: " + (status->getMessage().empty() ? kWcomNullText : status->getMessage());
            LOG(WARNING) << message;
            // Recorded next to the counts of the pages already handled, so the final message names
            // both.
            failures.listing = message;
            return outcome();
        }
        if (entries.empty()) {
            LOG(INFO) << "No available tasks start at " << wcomOrNull(used) << ", next " << wcomOrNull(request->marker);
            return outcome();
        }
        for (const auto& entry : entries) {
            // Manifests are taken one after another, each with a window of its own; only the lines
            // within one manifest overlap.
            restoreTaskFile(storeSystem, backendService, *entry);
            if (WfsCommandOutput::failure()) {
                return outcome();
            }
        }
        if (!request->truncated) {
            break;
        }
        // A marker the guard refuses ends the run as a listing failure; going on with it could
        // read the same manifests again without end.
        if (!guard.advance(request->marker ? std::string_view(*request->marker) : std::string_view())) {
            const std::string message = "Failed to list " + shown(queueUrl) + ", a truncated page " + guard.refusal();
            LOG(WARNING) << message;
            failures.listing = message;
            return outcome();
        }
        marker = request->marker;
    }
    LOG(INFO) << "finish restore " << shown(uri);
    return outcome();
}

// Sorts out entries by name, length and age from the listing alone, so that no request is spent on
// a file that will not be read. A skipped entry is not a failure; one that cannot be opened or
// read adds one to failures.manifests, and the walk goes on with the next.
void WfsRestoreBlocksCommand::restoreTaskFile(const std::shared_ptr<WfsStoreSystem>& storeSystem,
                                              const std::shared_ptr<WfsCloudBackendService>& backendService,
                                              const WfsKvyFileStatus& entry) {
    const auto& path = entry.path;
    // Both fragments must occur somewhere in the path. The null test has to come first, as the
    // other two dereference it.
    if (!path || path->find(kErrorManifest) == std::string::npos || path->find(kUnarchiveCopy) == std::string::npos) {
        LOG(INFO) << "skip restore file " << shown(path);
        return;
    }
    if (entry.length <= 0) {
        LOG(WARNING) << "found empty restore " << shown(path) << ", skip.";
        return;
    }
    // With the default window of 172,800,000 ms, a manifest changed 49 hours ago (176,400,000 ms)
    // is skipped, while one changed exactly 48 hours ago is still read because the comparison is
    // strict.
    if (entry.mtime + windowMs < now) {
        LOG(INFO) << "skip restore " << shown(path) << ", mtime " << entry.mtime << " intervalMs " << windowMs
                  << " current " << now;
        return;
    }
    LOG(INFO) << "restore file " << shown(path);
    auto open = std::make_shared<WfsBeOpenRequest>();
    open->path = path;
    open->options = freshOptions();
    auto status = backendService->getKvyBackend()->open(open);
    if (!status->ok() || !open->stream) {
        LOG(WARNING) << "Failed to open restore " << shown(path) << ", errMsg: " << status->toString();
        ++failures.manifests;
        return;
    }
    // The lines of the manifest run on a few event loops, each line's requests on connections
    // of its loop (the pool moves an idle one of another loop to it rather than connect anew):
    // a loop with many lines in flight reads the answers that are ready each time it wakes,
    // where lines spread over every loop would wake one for nearly every answer.
    for (auto& loop : lineLoops) {
        loop = coro_io::g_io_context_pool().next_executor();
    }
    // The manifest is read in bounded steps: its listed length only says where to stop.
    WfsOrderedLineWindow window(kLinesInFlight, kLinesHeld);
    WfsTaskManifestReader reader([&](const WfsTaskManifestReader::Line& line) {
        restoreTaskLine(storeSystem, backendService, line.text, line.key, line.valid, line.fromBucketRoot, window);
    });
    // A manifest shorter than a chunk gets a buffer of just its own length. The length check above
    // rules out an empty or negative size.
    std::vector<char> buffer(static_cast<size_t>(std::min(entry.length, kReadChunkBytes)));
    for (int64_t offset = 0; offset < entry.length;) {
        // The last step is cut to what remains: a manifest of one chunk and 10 bytes is read in
        // two steps, the second of 10 bytes.
        const int64_t length = std::min(entry.length - offset, kReadChunkBytes);
        status = open->stream->readFully(offset, buffer.data(), length);
        if (!status->ok()) {
            // Lines taken from earlier chunks are already submitted; draining lets them end and be
            // counted before the manifest is given up.
            window.drain();
            LOG(WARNING) << "Failed to read restore" << shown(path) << ", errMsg: " << status->toString();
            ++failures.manifests;
            open->stream->close();
            return;
        }
        reader.feed(std::string_view(buffer.data(), static_cast<size_t>(length)));
        offset += length;
        // A line that could not be written ends the walk there, as any other failure does:
        // the lines still waiting are dropped with the window, those under way end first.
        if (WfsCommandOutput::failure()) {
            open->stream->close();
            return;
        }
    }
    open->stream->close();
    // The order matters: finish() may still hand over a last line that has no line break, and
    // drain() then has to wait for it too.
    reader.finish();
    window.drain();
}

void WfsRestoreBlocksCommand::restoreTaskLine(const std::shared_ptr<WfsStoreSystem>&,
                                              const std::shared_ptr<WfsCloudBackendService>& backendService,
                                              const std::string& text, const std::string& key, bool valid,
                                              bool fromBucketRoot, WfsOrderedLineWindow& window) {
    if (WfsCommandOutput::failure()) {
        return;  // the walk has ended; the rest of the manifest's lines go unread
    }
    if (!valid) {
        // Sent through the window instead of being logged at once, so that the warning keeps its
        // place among the manifest's other lines. The text is built now and captured by value,
        // because the callback may run after the reader has moved on.
        window.submitShown([this, line = "Invalid block info " + shownWord(text) + ", skip."] {
            LOG(WARNING) << line;
            ++failures.lines;
        });
        return;
    }
    // The reader says what the key is relative to: the bucket root, or the base that
    // getKvyFullPath adds.
    const auto url =
        fromBucketRoot ? backendService->getKvyFullPathWithFullKey(key) : backendService->getKvyFullPath(key, false);
    // The line's requests are awaited on the HTTP client's threads, and its answers read
    // where they arrive: no thread of this command sleeps for each of them.
    window.submitStarted(url ? *url : std::string(), [this, backendService, url](WfsOrderedLineWindow::Finish finish) {
        // A line held while an earlier one could not be written is not started at all.
        if (WfsCommandOutput::failure()) {
            // Each path through the callback has to call finish once, even with nothing to show,
            // or the window would go on waiting for this line.
            finish(nullptr, nullptr);
            return;
        }
        // Shared, because the coroutine takes the report by reference: the copy held by the
        // completion callback keeps it alive until the line has ended.
        auto report = std::make_shared<LineReport>(false);
        // While its requests run, a line counts failures in its own report; the run's total takes
        // them over here, together with the output.
        auto shows = [this, report] {
            report->show();
            failures.restores += report->restoreFailures;
        };
        checkAndRestoreBlockTask(backendService, url, *report)
            .via(loopForLine())
            .start([report, url, shows = std::move(shows),
                    finish = std::move(finish)](fluxcoro::Try<std::shared_ptr<WfsStatus>> outcome) mutable {
                // An exception is passed to the window in place of the report, so lines the report
                // had gathered are not shown.
                if (outcome.hasError()) {
                    finish(nullptr, outcome.getException());
                    return;
                }
                const auto& status = outcome.value();
                // Has to come before finish, since lineFailed adds to the report that finish hands
                // over.
                if (!status->ok()) {
                    lineFailed(*status, url, *report);
                }
                finish(std::move(shows), nullptr);
            });
    });
}

// Checks one block on the calling thread, with its lines written at once. Failures counted in the
// report are added to the run's total here; a returned error is not counted and is left to the
// caller.
std::shared_ptr<WfsStatus> WfsRestoreBlocksCommand::checkAndRestoreBlock(
    const std::shared_ptr<WfsStoreSystem>& storeSystem, const std::shared_ptr<WfsCloudBackendService>& backendService,
    const std::shared_ptr<std::string>& objectUrl) {
    LineReport report(true);
    auto status = checkAndRestoreBlock(storeSystem, backendService, objectUrl, report);
    failures.restores += report.restoreFailures;
    return status;
}

// Blocking counterpart of checkAndRestoreBlockTask; the two make the same decisions and have to be
// changed together. Type 1 is restored as a single object, type 0 as a directory of slices. A
// refused restore is counted in the report and still returns OK, so an error means the block could
// not be examined to its end.
std::shared_ptr<WfsStatus> WfsRestoreBlocksCommand::checkAndRestoreBlock(
    const std::shared_ptr<WfsStoreSystem>&, const std::shared_ptr<WfsCloudBackendService>& backendService,
    const std::shared_ptr<std::string>& objectUrl, LineReport& report) {
    WfsKvyFileStatus objectStatus;
    auto status = backendService->getKvyBackend()->getStatus(statusRequest(objectUrl, objectStatus));
    if (!status->ok()) {
        return statusUnread(status, objectUrl, objectStatus, report);
    }
    if (objectStatus.type == 1) {
        if (restoreBlock(backendService, objectStatus, report)) {
            ++report.restoreFailures;
        }
        return WfsStatus::OK();
    }
    if (objectStatus.type != 0) {
        return std::make_shared<WfsStatus>(WfsCode::IOError, "Invalid file type " + std::to_string(objectStatus.type));
    }
    return restoreSlices(backendService, objectStatus, report);
}

// The coroutine can outlast the statement that created it, so the shared pointers are taken by
// value. report is a reference and must be kept alive by the caller until the task completes.
// objectStatus lives in the coroutine's frame, which keeps the address given to the request valid
// across the wait.
fluxcoro::coro::Lazy<std::shared_ptr<WfsStatus>> WfsRestoreBlocksCommand::checkAndRestoreBlockTask(
    std::shared_ptr<WfsCloudBackendService> backendService, std::shared_ptr<std::string> objectUrl,
    LineReport& report) {
    WfsKvyFileStatus objectStatus;
    auto status = co_await backendService->getKvyBackend()->asyncGetStatus(statusRequest(objectUrl, objectStatus));
    if (!status->ok()) {
        co_return statusUnread(status, objectUrl, objectStatus, report);
    }
    if (objectStatus.type == 1) {
        if (co_await restoreBlockTask(backendService, objectStatus, report)) {
            ++report.restoreFailures;
        }
        co_return WfsStatus::OK();
    }
    if (objectStatus.type != 0) {
        co_return std::make_shared<WfsStatus>(WfsCode::IOError,
                                              "Invalid file type " + std::to_string(objectStatus.type));
    }
    std::shared_ptr<WfsStatus> listed;
    // restoreSlices waits for each answer, so it runs on the blocking pool; on the event loop it
    // would hold up every other line there. Capturing by reference is fine because this coroutine
    // stays suspended until the walk is over.
    std::function<void()> walk = [&] { listed = restoreSlices(backendService, objectStatus, report); };
    auto ran = co_await coro_io::run_blocking(std::move(walk));
    // An exception from the pool is raised again here, so that it reaches the completion callback
    // like one thrown in the coroutine itself.
    if (ran.hasError()) {
        std::rethrow_exception(ran.getException());
    }
    co_return listed;
}

// Handles the slices of a page one by one and stops at the first page that cannot be listed,
// returning that page's status. Refused slices do not stop it: they are counted in the report, and
// the return value stays OK.
std::shared_ptr<WfsStatus> WfsRestoreBlocksCommand::restoreSlices(
    const std::shared_ptr<WfsCloudBackendService>& backendService, const WfsKvyFileStatus& objectStatus,
    LineReport& report) {
    // Every page of the directory, each slice with its class.
    std::shared_ptr<std::string> marker;
    // The block store's marker is its own: each must be new to this listing.
    WcomPageMarkerGuard guard(WcomPageMarkerGuard::Kind::kOpaque);
    while (true) {
        std::vector<std::shared_ptr<WfsKvyFileStatus>> entries;
        auto list = std::make_shared<WfsBeListRequest>();
        list->path = objectStatus.path;
        list->recursive = false;
        list->detail = true;
        list->maxKeys = 1000;
        list->marker = marker;
        list->options = freshOptions();
        list->entries = &entries;
        const auto status = backendService->getKvyBackend()->list(list);
        if (!status->ok()) {
            return status;
        }
        for (const auto& entry : entries) {
            if (restoreBlock(backendService, *entry, report)) {
                ++report.restoreFailures;
            }
        }
        if (!list->truncated) {
            return WfsStatus::OK();
        }
        if (!guard.advance(list->marker ? std::string_view(*list->marker) : std::string_view())) {
            return WfsStatus::IOError("Failed to list " + shown(objectStatus.path) + ", a truncated page " +
                                      guard.refusal());
        }
        marker = list->marker;
    }
}

// Writes its lines at once and reports the result only through the return value; the run's total
// is not changed.
bool WfsRestoreBlocksCommand::restoreBlock(const std::shared_ptr<WfsStoreSystem>&,
                                           const std::shared_ptr<WfsCloudBackendService>& backendService,
                                           WfsKvyFileStatus objectStatus) {
    LineReport report(true);
    return restoreBlock(backendService, objectStatus, report);
}

// Mind the sense of the result: true means the object failed and the caller has to count it. False
// covers a request that was accepted, an object that needs none, and a restore already under way.
bool WfsRestoreBlocksCommand::restoreBlock(const std::shared_ptr<WfsCloudBackendService>& backendService,
                                           const WfsKvyFileStatus& objectStatus, LineReport& report) {
    if (classUnread(objectStatus, report)) {
        return true;
    }
    const auto request = restoreRequestFor(objectStatus, report);
    if (!request) {
        return false;
    }
    return restoreRefused(backendService->getKvyBackend()->restoreObject(request), shown(objectStatus.path), report);
}

// Same steps and same result as the blocking restoreBlock, but the request is awaited.
// objectStatus is a reference into the awaiting coroutine's frame and has to stay there until this
// task ends.
fluxcoro::coro::Lazy<bool> WfsRestoreBlocksCommand::restoreBlockTask(
    std::shared_ptr<WfsCloudBackendService> backendService, const WfsKvyFileStatus& objectStatus, LineReport& report) {
    if (classUnread(objectStatus, report)) {
        co_return true;
    }
    const auto request = restoreRequestFor(objectStatus, report);
    if (!request) {
        co_return false;
    }
    const auto status = co_await backendService->getKvyBackend()->asyncRestoreObject(request);
    co_return restoreRefused(status, shown(objectStatus.path), report);
}

// Returns null when there is nothing to ask for, after reporting the reason: another class, a
// restore under way, or one already done. Callers must therefore not take null for a failure.
std::shared_ptr<WfsBeRestoreRequest> WfsRestoreBlocksCommand::restoreRequestFor(const WfsKvyFileStatus& objectStatus,
                                                                                LineReport& report) const {
    const std::string path = shown(objectStatus.path);
    report.info("restore " + path);
    const bool archive = WdoStrUtil::equalsIgnoreCase(objectStatus.storageClass, "Archive");
    const bool coldArchive = WdoStrUtil::equalsIgnoreCase(objectStatus.storageClass, "ColdArchive");
    if (!archive && !coldArchive) {
        const std::string line = "restore path " + path + " is in " + WfsRestoreBlockCommand::shownClass(objectStatus);
        report.print(line);
        report.info(line);
        return nullptr;
    }
    if (objectStatus.restoreState == 1) {
        report.print("restore path " + path + " is in restoring");
        return nullptr;
    }
    if (objectStatus.restoreState == 2) {
        report.print("restore path " + path + " is in restored");
        return nullptr;
    }
    // Said before the request is sent, so an object whose restore is refused shows this line first
    // and the failure after it.
    report.print("restore path " + path + " from " + shown(objectStatus.storageClass));
    // With -restoreDays 400 an Archive object is asked for min(400, 7) = 7 days and a ColdArchive
    // object for min(400, 365) = 365. Without the parameter the values are 7 and 30.
    const int32_t cap = archive ? 7 : 365;
    const int32_t days = restoreDays ? std::min(*restoreDays, cap) : (archive ? 7 : 30);
    auto request = std::make_shared<WfsBeRestoreRequest>();
    request->path = objectStatus.path;
    request->days = days;
    request->options = freshOptions();
    return request;
}

// Turns the store's answer into the "failed" flag of restoreBlock. The blocking and the awaited
// path both end here, which keeps their messages and counting alike.
bool WfsRestoreBlocksCommand::restoreRefused(const std::shared_ptr<WfsStatus>& status, const std::string& path,
                                             LineReport& report) {
    if (status->ok()) {
        return false;
    }
    // Another run, or the store itself, started it first: the object is on its way back.
    if (WfsRestoreBlockCommand::isRestoreInProgress(status)) {
        report.print("restore path " + path + " is in restoring");
        return false;
    }
    // The store's text, as every printed line shows it (LineReport::say): one bounded line.
    const std::string line = "Failed to restore " + path + ", errCode:" + std::to_string(status->code) + ", errMsg: " +
                             (status->getMessage().empty() ? std::string(kWcomNullText) : status->getMessage());
    report.print(line);
    report.warning(line);
    return true;
}

coro_io::ExecutorWrapper* WfsRestoreBlocksCommand::loopForLine() {
    // A line started where an earlier one ended stays on that loop; lines started anywhere
    // else are dealt out to the loops in turn.
    const asio::io_context* here = coro_io::get_current();
    // A caller on none of these loops, or on no loop at all, matches nothing and falls through to
    // the shared counter.
    for (auto* loop : lineLoops) {
        if (&loop->context() == here) {
            return loop;
        }
    }
    // With two loops, successive tickets 0, 1, 2 go to the first, the second and the first again.
    // Relaxed order is enough, as the counter only spreads the lines and guards no other data.
    return lineLoops[nextLoop.fetch_add(1, std::memory_order_relaxed) % lineLoops.size()];
}

// The answer is written through the plain address of into, so that object has to outlive the
// request, in the awaited case up to the end of the wait.
std::shared_ptr<WfsBeGetStatusRequest> WfsRestoreBlocksCommand::statusRequest(const std::shared_ptr<std::string>& url,
                                                                              WfsKvyFileStatus& into) const {
    auto request = std::make_shared<WfsBeGetStatusRequest>();
    request->path = url;
    request->fileStatus = &into;
    request->lsExtended = true;
    request->options = freshOptions();
    return request;
}

// Each request gets an options object of its own built from the run's options, or a default one
// while operationOptions is not set.
std::shared_ptr<WdoOperationOptions> WfsRestoreBlocksCommand::freshOptions() const {
    return operationOptions ? std::make_shared<WdoOperationOptions>(operationOptions)
                            : std::make_shared<WdoOperationOptions>();
}

// Folds everything the walk recorded into one status, and is the way out of doRun once the listing
// has begun. Any recorded failure makes the run fail, even if all other blocks were restored.
std::shared_ptr<WfsStatus> WfsRestoreBlocksCommand::outcome() const {
    // A report that could not be written fails the run, whatever else it found.
    if (auto lost = WfsCommandOutput::failure()) {
        return lost;
    }
    std::vector<std::string> parts;
    if (!failures.listing.empty()) {
        parts.push_back(failures.listing);
    }
    const auto count = [&](int64_t n, const char* what) {
        if (n > 0) {
            parts.push_back(std::to_string(n) + " " + what);
        }
    };
    // The number can exceed that of manifest lines, since each refused slice of a directory counts
    // by itself.
    count(failures.restores, "blocks not restored");
    count(failures.manifests, "task files not read");
    count(failures.lines, "invalid task lines");
    if (parts.empty()) {
        return WfsStatus::OK();
    }
    std::string message = "restoreBlocks finished with failures: ";
    for (size_t i = 0; i < parts.size(); ++i) {
        // For 3 failed restores and 1 invalid line the text is "restoreBlocks finished with
        // failures: 3 blocks not restored; 1 invalid task lines". Counts of zero were left out
        // above.
        message += (i ? "; " : "") + parts[i];
    }
    return WfsStatus::IOError(message);
}
