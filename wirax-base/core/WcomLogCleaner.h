#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

class WcomLogCleanerImpl;

// Keeps a log directory within its limits from a background thread: about once a second,
// among the regular files whose names contain the prefix, files 73 hours old or older are
// removed, and of the younger ones only the newest are kept up to kMaxKeptFiles files and
// kMaxKeptBytes bytes. Only regular files owned by the process's user are touched; links,
// directories and their contents never are. `start` at most once; `stop` (also run by the
// destructor) waits for one last pass.
class WcomLogCleaner {
public:
    static constexpr int64_t kMaxAgeSeconds = 73 * 3600;
    static constexpr int kMaxKeptFiles = 31;
    static constexpr uint64_t kMaxKeptBytes = 3000ULL * 1024 * 1024;

    WcomLogCleaner(const std::string& logDir, const std::string& namePrefix);
    ~WcomLogCleaner();

    WcomLogCleaner(const WcomLogCleaner&) = delete;
    WcomLogCleaner& operator=(const WcomLogCleaner&) = delete;

    // The reason when its thread could not start (then nothing is cleaned).
    std::error_code start();
    void stop();
    // One pass over the directory; false when the directory is missing or not a directory.
    bool runOnce();

private:
    std::shared_ptr<WcomLogCleanerImpl> impl;
};

class WcomLogCleanerImpl : public std::enable_shared_from_this<WcomLogCleanerImpl> {
public:
    WcomLogCleanerImpl(const std::string& logDir, const std::string& namePrefix);
    ~WcomLogCleanerImpl();

    std::error_code start();
    void stop();
    void workThread();
    bool runOnce();

private:
    std::thread workerThread;
    std::string logDir;
    std::string namePrefix;
    std::atomic<bool> stopRequested{false};
};
