#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <unordered_map>

#include "wirax-store/core/io/WcomAssociativeFifo.h"
#include "wirax-store/core/io/WcomRange.h"

class WcomPrefetchTask;
enum class WdoMetric : uint16_t;

// The key of one cached blob: the prefetcher that registered it and the blob's range. The
// file name only prints. Two readers must use different prefetcher ids (the file range
// cache makes its id unique per reader), or they would find, replace and evict each
// other's blobs. Prints as file:[start,end)~length@id.
struct WdoCachedBlobLocator {
    std::shared_ptr<std::string> prefetcherId = std::make_shared<std::string>();
    std::shared_ptr<std::string> fileName;
    WcomRange<int64_t> range;

    bool operator==(const WdoCachedBlobLocator& other) const;
    friend std::ostream& operator<<(std::ostream& out, const WdoCachedBlobLocator& locator);
    std::string toString() const;
};

struct WdoCachedBlobLocatorHash {
    size_t operator()(const WdoCachedBlobLocator& locator) const;
};

// One cached blob: its range, the prefetch task that holds (or will hold) its data, and
// which parts readers have used, sampled at eight points.
class WcomManagedCacheBlob {
public:
    WcomManagedCacheBlob() : lastAccess_(std::chrono::steady_clock::now()) {}
    WcomManagedCacheBlob(WcomRange<int64_t> range, std::shared_ptr<WcomPrefetchTask> task)
        : range_(range), task_(std::move(task)), lastAccess_(std::chrono::steady_clock::now()) {}

    // Records a use of `range`; a range that misses the blob changes nothing.
    void markAccessed(const WcomRange<int64_t>& range);
    // All eight sample points seen, and at least the blob's length touched in all.
    bool isFullyAccessed() const;

    const WcomRange<int64_t>& range() const { return range_; }
    const std::shared_ptr<WcomPrefetchTask>& task() const { return task_; }
    uint64_t accessedPoints() const { return accessedPoints_; }
    int64_t accessedBytes() const { return accessedBytes_; }
    std::chrono::steady_clock::time_point lastAccess() const { return lastAccess_; }

private:
    WcomRange<int64_t> range_;
    std::shared_ptr<WcomPrefetchTask> task_;
    uint64_t accessedPoints_ = 0;
    int64_t accessedBytes_ = 0;
    std::chrono::steady_clock::time_point lastAccess_;
};

// The process-wide owner of prefetched blobs. It holds the only strong reference to each
// registered blob (and so to its task and IO buffer) and counts their bytes against one
// capacity: registering beyond it discards the requester's second-chance blobs, then the
// oldest blobs of the normal pool; blobs a reader used up are moved to a small second-chance
// pool of their prefetcher; a cleaner thread drops blobs idle for the idle time. Removing a
// blob never cancels its task. Any thread; lock order: the caller's locks, the manager's
// lock, a pool's lock. Nothing is reported as an error: unknown locators are no-ops.
class WdoCachedBlobManager {
public:
    // The settings' fault, naming the setting, or nothing when they can be used: a negative
    // capacity or second-chance capacity, or an idle time that is not above 0.
    static std::optional<std::string> checkSettings(int64_t capacity, std::optional<int64_t> idleSeconds,
                                                    int64_t secondChanceCapacity);
    // The process's manager, created by the first call with usable settings; later calls
    // return it and ignore their arguments. Null, with an error line, when the first
    // settings are refused.
    static std::shared_ptr<WdoCachedBlobManager> getOrInit(int64_t capacity, std::optional<int64_t> idleSeconds,
                                                           bool cleanFullyAccessed, int32_t secondChanceCapacity);
    // Puts `manager` in the process's place (null: the next getOrInit creates one from its
    // settings) and returns the one held before. Readers keep the manager they already have.
    // For tests that need a cache made from settings of their own, whatever ran before them.
    static std::shared_ptr<WdoCachedBlobManager> exchangeProcessManager(std::shared_ptr<WdoCachedBlobManager> manager);

    // A manager of its own (tests, tools); the settings must have passed checkSettings.
    WdoCachedBlobManager(int64_t capacity, std::optional<int64_t> idleSeconds, bool cleanFullyAccessed,
                         int64_t secondChanceCapacity);
    ~WdoCachedBlobManager();

    WdoCachedBlobManager(const WdoCachedBlobManager&) = delete;
    WdoCachedBlobManager& operator=(const WdoCachedBlobManager&) = delete;

    // Registers the task's range under the locator (replacing an equal one) as the newest
    // blob, discarding older blobs first when it would not fit. Never refused.
    std::shared_ptr<WcomManagedCacheBlob> registerBlob(const WdoCachedBlobLocator& locator,
                                                       std::shared_ptr<WcomPrefetchTask> task);
    // The blob from the normal pool or its prefetcher's second-chance pool; it becomes the
    // newest there.
    std::shared_ptr<WcomManagedCacheBlob> getBlob(const WdoCachedBlobLocator& locator);
    // Records a reader's use of `range`. False when there is no blob, or when the blob is
    // now used up and used-up blobs are moved aside (it is then in the second-chance pool).
    bool touchBlob(const WdoCachedBlobLocator& locator, const WcomRange<int64_t>& range);
    void unregisterBlob(const WdoCachedBlobLocator& locator);
    // Makes room for `bytes` more; returns the bytes discarded (0 when they fit).
    int64_t ensureSpaceFor(const std::shared_ptr<std::string>& prefetcherId, int64_t bytes);

    int64_t getConfiguredCapacity() const { return capacity_; }
    int64_t getTotalManagedSize() const { return totalSize_.load(); }
    int64_t getCleanedSize() const { return cleanedSize_.load(); }
    int64_t getAvailableCapacity() const { return capacity_ - totalSize_.load(); }
    bool hasCleaner() const { return cleaner_.joinable(); }

private:
    using Pool =
        WcomAssociativeFifo<WdoCachedBlobLocator, std::shared_ptr<WcomManagedCacheBlob>, WdoCachedBlobLocatorHash>;

    // With mutex_ held.
    std::shared_ptr<WcomManagedCacheBlob> getBlobUnlocked(const WdoCachedBlobLocator& locator);
    bool downgradeBlob(const WdoCachedBlobLocator& locator);
    bool eraseBlob(const WdoCachedBlobLocator& locator, int64_t* erasedBytes = nullptr);
    int64_t discardBySize(const std::shared_ptr<std::string>& prefetcherId, int64_t bytes);
    void cleanerTask();
    void cleanPass();

    static int64_t poolSize(const Pool& pool);
    void recordSize();
    void recordCounter(WdoMetric metric, int64_t bytes);

    std::mutex mutex_;
    std::mutex cleanerMutex_;
    std::condition_variable cleanerWakeUp_;
    bool stop_ = false;
    const int64_t capacity_;
    const int64_t secondChanceCapacity_;
    const bool cleanFullyAccessed_;
    const std::optional<int64_t> idleSeconds_;
    Pool normalPool_;
    std::unordered_map<std::string, std::unique_ptr<Pool>> secondChancePools_;
    std::atomic<int64_t> totalSize_{0};
    std::atomic<int64_t> cleanedSize_{0};
    std::thread cleaner_;
};
