#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

// Removes leftover temporary write files from registered local directories. A detached
// thread waits ten seconds after start(), then about once a minute looks at the entries
// directly inside each directory (never below) and removes the regular files the process
// owns whose names begin with the prefix and whose age in whole hours exceeds the minimum.
// Symbolic links and anything else are left alone. Must be held by a shared pointer before
// start(); addDir/addDirs/stop may be called from any thread.
class WcomTmpfileCleaner : public std::enable_shared_from_this<WcomTmpfileCleaner> {
public:
    // A minimum age of 0 or less is taken as 1 hour; a null or empty prefix matches any name.
    WcomTmpfileCleaner(int32_t minAgeHours, std::shared_ptr<std::string> namePrefix);
    virtual ~WcomTmpfileCleaner() = default;

    // An absolute path other than "/" (its existence is not checked).
    bool isValidDir(const std::shared_ptr<std::string>& dir);
    void addDir(const std::shared_ptr<std::string>& dir);
    void addDirs(const std::shared_ptr<std::vector<std::shared_ptr<std::string>>>& dirs);
    // The same with a minimum age of the caller's own (0 or less: 1 hour), for cleaners
    // that several owners share: a directory added more than once keeps the largest age
    // any owner asked for, so no owner's files go before their time.
    void addDir(const std::shared_ptr<std::string>& dir, int64_t minAgeHours);
    void addDirs(const std::shared_ptr<std::vector<std::shared_ptr<std::string>>>& dirs, int64_t minAgeHours);

    // The reason when its thread could not start (then nothing is cleaned).
    std::error_code start();
    // The worker notices within 100 ms while it waits; a pass under way runs to its end.
    void stop();

    void workThread();
    // One cleaning pass over one directory.
    void processDir(const std::shared_ptr<std::string>& dir);
    void processDir(const std::shared_ptr<std::string>& dir, int64_t minAgeHours);
    // Whether the file at `path` may be removed by its name.
    virtual bool filenameMatch(const std::filesystem::path& path);

    int32_t getMinAgeHours() const { return minAgeHours; }
    // The minimum age that applies to a registered directory; 0 when it is not registered.
    int64_t getMinAgeHoursOf(const std::string& dir);

private:
    // Sleeps up to `steps` times 100 ms; false when a stop was requested meanwhile.
    bool waitSteps(int steps);

    int32_t minAgeHours;
    std::shared_ptr<std::string> namePrefix;
    std::shared_ptr<std::thread> workerThread;
    // Each directory with the minimum age its files must exceed.
    std::unordered_map<std::string, int64_t> tmpDirs;
    std::mutex tmpDirsMutex;
    std::atomic<bool> stopRequested{false};
};
