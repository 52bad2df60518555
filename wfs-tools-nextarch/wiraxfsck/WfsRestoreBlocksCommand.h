#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "coroutine/fluxcoro/Lazy.h"
#include "wfs-tools-nextarch/common/WfsCommandBase.h"

namespace coro_io {
class ExecutorWrapper;
}  // namespace coro_io

class WfsCloudBackendService;
struct WfsBeGetStatusRequest;
struct WfsBeRestoreRequest;
class WfsOrderedLineWindow;
class WdoOperationOptions;
struct WfsKvyFileStatus;

// "-restoreBlocks": restores the archived block objects named in the error manifests of the
// storage-management service's unarchive-copy tasks, found under the bucket's task queue.
// Every object gets its line on standard output; the run fails (after those lines) when a
// listing, a manifest, a line or a restore failed, but not for a restore already running.
// A few lines of a manifest are checked and restored at once, each on its own connection,
// but their output and log lines come in manifest order, as a walk of one line at a time
// would print them.
class WfsRestoreBlocksCommand : public WfsCommandBase {
public:
    WfsRestoreBlocksCommand();

    std::shared_ptr<WordList> getOptions() override;
    std::shared_ptr<WordList> getParams() override;
    std::shared_ptr<WfsStatus> doRun() override;

    // The status of one block object URL, and its restore, or that of every object directly
    // inside it when it is a directory of slices.
    std::shared_ptr<WfsStatus> checkAndRestoreBlock(const std::shared_ptr<WfsStoreSystem>& storeSystem,
                                                    const std::shared_ptr<WfsCloudBackendService>& backendService,
                                                    const std::shared_ptr<std::string>& objectUrl);
    // Decides for one object whether to restore it, prints the outcome and asks for the
    // restore; true when the store refused it.
    bool restoreBlock(const std::shared_ptr<WfsStoreSystem>& storeSystem,
                      const std::shared_ptr<WfsCloudBackendService>& backendService, WfsKvyFileStatus objectStatus);

    // Bytes read from a manifest at a time, whatever length its listing claims.
    static constexpr int64_t kReadChunkBytes = 1 << 20;
    // Manifest lines checked and restored at once; their lines still show in manifest order.
    static constexpr size_t kLinesInFlight = 16;
    // Manifest lines read ahead of those shown: running, waiting for their turn to run, or
    // waiting for the lines before them to show. Those beyond kLinesInFlight spare the
    // threads a wake-up per line.
    static constexpr size_t kLinesHeld = 4 * kLinesInFlight;
    // Event loops the lines in flight share.
    static constexpr size_t kLineLoops = 2;

    // What one manifest line prints and logs. Shown at once when direct; otherwise kept
    // until the lines before it have shown theirs.
    class LineReport {
    public:
        explicit LineReport(bool direct) : direct(direct) {}
        void print(std::string line);
        void info(std::string line);
        void warning(std::string line);
        // Prints and logs what was kept, in the order it was said.
        void show() const;
        int64_t restoreFailures = 0;

    private:
        enum class Kind { kOut, kInfo, kWarning };
        void say(Kind kind, std::string line);
        bool direct;
        std::vector<std::pair<Kind, std::string>> said;
    };

private:
    std::shared_ptr<WfsStatus> checkAndRestoreBlock(const std::shared_ptr<WfsStoreSystem>& storeSystem,
                                                    const std::shared_ptr<WfsCloudBackendService>& backendService,
                                                    const std::shared_ptr<std::string>& objectUrl, LineReport& report);
    bool restoreBlock(const std::shared_ptr<WfsCloudBackendService>& backendService,
                      const WfsKvyFileStatus& objectStatus, LineReport& report);
    // The slices of a block stored as a directory, each restored as restoreBlock does.
    std::shared_ptr<WfsStatus> restoreSlices(const std::shared_ptr<WfsCloudBackendService>& backendService,
                                             const WfsKvyFileStatus& directory, LineReport& report);
    // The restore one object needs, or null when it needs none (its line then says why).
    std::shared_ptr<WfsBeRestoreRequest> restoreRequestFor(const WfsKvyFileStatus& objectStatus,
                                                           LineReport& report) const;
    // The log line of a manifest line whose object could not be checked or restored; counted
    // as a block not restored.
    static void lineFailed(const WfsStatus& status, const std::shared_ptr<std::string>& url, LineReport& report);
    // A failed status read of an object: OK once the line of an object whose class could not
    // be read has been said and counted; otherwise the failure, naming the object.
    static std::shared_ptr<WfsStatus> statusUnread(const std::shared_ptr<WfsStatus>& status,
                                                   const std::shared_ptr<std::string>& url,
                                                   const WfsKvyFileStatus& objectStatus, LineReport& report);
    // The lines for the store's answer to a restore; true when the store refused it.
    static bool restoreRefused(const std::shared_ptr<WfsStatus>& status, const std::string& path, LineReport& report);
    // checkAndRestoreBlock and restoreBlock as tasks whose requests are awaited on the HTTP
    // client's threads; a directory of slices is walked by the blocking form, off those threads.
    fluxcoro::coro::Lazy<std::shared_ptr<WfsStatus>> checkAndRestoreBlockTask(
        std::shared_ptr<WfsCloudBackendService> backendService, std::shared_ptr<std::string> objectUrl,
        LineReport& report);
    fluxcoro::coro::Lazy<bool> restoreBlockTask(std::shared_ptr<WfsCloudBackendService> backendService,
                                                const WfsKvyFileStatus& objectStatus, LineReport& report);

    // The failures of one run; any of them makes the run fail after its lines.
    struct Failures {
        int64_t restores = 0;
        int64_t manifests = 0;
        int64_t lines = 0;
        std::string listing;
    };

    void restoreTaskFile(const std::shared_ptr<WfsStoreSystem>& storeSystem,
                         const std::shared_ptr<WfsCloudBackendService>& backendService, const WfsKvyFileStatus& entry);
    void restoreTaskLine(const std::shared_ptr<WfsStoreSystem>& storeSystem,
                         const std::shared_ptr<WfsCloudBackendService>& backendService, const std::string& text,
                         const std::string& key, bool valid, bool fromBucketRoot, WfsOrderedLineWindow& window);
    // The extended status request of an object, its answer to go into `into`.
    std::shared_ptr<WfsBeGetStatusRequest> statusRequest(const std::shared_ptr<std::string>& url,
                                                         WfsKvyFileStatus& into) const;
    // The loop a line starting now runs on.
    coro_io::ExecutorWrapper* loopForLine();
    std::shared_ptr<WdoOperationOptions> freshOptions() const;
    std::shared_ptr<WfsStatus> outcome() const;

    std::optional<int32_t> restoreDays;
    int64_t windowMs = 0;
    int64_t now = 0;
    std::shared_ptr<WdoOperationOptions> operationOptions;
    Failures failures;
    // The event loops the lines of the manifest being read run on, and the one for the
    // next line started off them.
    std::array<coro_io::ExecutorWrapper*, kLineLoops> lineLoops{};
    std::atomic<size_t> nextLoop{0};
};
