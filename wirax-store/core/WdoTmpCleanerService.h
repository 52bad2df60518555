#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class WcomTmpfileCleaner;
class WdoHandleCtx;

// The temporary-file cleaner that the stores of one client share: made, and its thread
// started, by the first store that enables it; stopped and joined with the program's other
// background services (WcomBackgroundServices), at the latest when the service itself ends
// at exit. Its stop stays entered there, so a service lives until exit (a function's
// static). Any thread.
class WdoTmpCleanerService {
public:
    // What a stop does with the cleaner: drops it, so that a later store starts a new one, or
    // keeps it, so that later stores still hand it their directories (it never starts again).
    enum class AfterStop { kDrop, kKeep };

    explicit WdoTmpCleanerService(AfterStop afterStop) : afterStop_(afterStop) {}
    ~WdoTmpCleanerService() { stop(); }
    WdoTmpCleanerService(const WdoTmpCleanerService&) = delete;
    WdoTmpCleanerService& operator=(const WdoTmpCleanerService&) = delete;

    // The cleaner a starting store hands its directories to; when there is none yet, it is
    // made with `minAgeHours` (held to 1 ... INT32_MAX) and `namePrefix`, and its thread is
    // started. Null when `enabled` (the store's setting) is false, when the background
    // services have already ended, or when the thread could not start: then no cleaner is
    // kept and ctx holds WdoCode::InternalError with coro_io::thread_start_failure's text.
    std::shared_ptr<WcomTmpfileCleaner> start(bool enabled, int64_t minAgeHours,
                                              const std::shared_ptr<std::string>& namePrefix, WdoHandleCtx& ctx);
    // The cleaner; null before one started, and after a stop that dropped it.
    std::shared_ptr<WcomTmpfileCleaner> cleaner();
    // Stops the cleaner and joins its thread (see AfterStop); nothing when none runs.
    void stop();

private:
    const AfterStop afterStop_;
    std::mutex mutex_;
    std::shared_ptr<WcomTmpfileCleaner> cleaner_;
    std::thread worker_;
};
