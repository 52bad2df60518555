#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "wirax-store/core/memory/WdoPage.h"

class WdoHandleCtx;
class WdoIOBuffer;
class WdoOptions;

// The settings of the IO buffer service; the defaults are the service's own before a store
// context initialises it (the store configurations default to a 10000 ms shrink interval
// and a 90000 ms acquire wait).
struct WdoIOBufferServiceConf {
    bool backgroundThreadEnable = false;
    int64_t backgroundIntervalMs = 5000;
    int64_t shrinkIntervalMs = 60000;
    int64_t acquireWaitIntervalMs = 1000;
    int64_t acquireWaitTotalMs = 10000;
    int32_t evictPolicy = 0;  // every value selects the one eviction order
};

// The process-wide manager of pooled IO memory (WdoStoreCore::getIOBufferService).
// Readers, prefetch tasks and writers take buffers of a size; owners report page states;
// when the pool is full, acquire evicts pages in a fixed order of states, least recently
// active first, spilling written pages (state 6) to their local files before dropping them.
// The pool is a soft limit: an acquire that finds no room after its wait allocates anyway
// and says so in a warning. Capacity = the store core's pool bytes × its high ratio,
// read afresh on every call. Any thread; one service lock, which may be held while a
// page's mutex is taken, never the reverse.
class WdoIOBufferService : public std::enable_shared_from_this<WdoIOBufferService> {
public:
    WdoIOBufferService() = default;
    ~WdoIOBufferService();

    WdoIOBufferService(const WdoIOBufferService&) = delete;
    WdoIOBufferService& operator=(const WdoIOBufferService&) = delete;

    // The first call takes the settings and logs them; a call beside it returns once it is
    // done, and later calls change nothing. Every call fits the kept memory to the capacity
    // now in the pool record, which each starting store writes just before.
    void init(std::shared_ptr<WdoHandleCtx>& ctx, const WdoIOBufferServiceConf& conf);
    // A buffer of `size` bytes, waiting and evicting for room. A size above the capacity
    // (or below 0): 1009 "memory not enough for acquire" and null. Page memory the system
    // refuses, even after the kept memory is freed: 1009 and null (so for tryAcquire too).
    std::shared_ptr<WdoIOBuffer> acquire(std::shared_ptr<WdoHandleCtx>& ctx, int64_t size,
                                         const std::shared_ptr<WdoOptions>& options);
    // As acquire, but never waits or evicts: no room gives 1004 and null.
    std::shared_ptr<WdoIOBuffer> tryAcquire(std::shared_ptr<WdoHandleCtx>& ctx, int64_t size,
                                            const std::shared_ptr<WdoOptions>& options);
    // Lists the page under `state` (options are ignored); state 0 reclaims it. An unknown
    // page: 1000 "page not found".
    void updateState(std::shared_ptr<WdoHandleCtx>& ctx, uint64_t pageId, WdoPage::STATE state,
                     const std::shared_ptr<WdoOptions>& options);
    void updateState(std::shared_ptr<WdoHandleCtx>& ctx, const std::shared_ptr<WdoIOBuffer>& buffer,
                     WdoPage::STATE state, const std::shared_ptr<WdoOptions>& options);

    // Sizes of the pages listed under `state` that are still indexed and hold data.
    int64_t getConsumedBytesByState(WdoPage::STATE state);
    // max(0, allocated - released); read without the lock.
    int64_t getTotalConsumedBytes() const;
    // Bytes of dropped pages' memory kept for reuse; never more than capacity - consumed.
    int64_t getPooledBytes() const { return dataPool_->bytes(); }
    // Pool bytes × high ratio of the store core's memory pool record, truncated.
    static int64_t getBufferCapacity();
    static int64_t getCurrentTimeMs();
    bool isInited() const { return inited_.load(); }

    // Maintenance: shrinks the indexes and publishes the memory gauges, each when its
    // interval has passed; the shrink also frees kept memory that sat unused for a shrink
    // interval. The worker runs it every background interval when enabled; otherwise every
    // allocation and state change runs it inline under the lock, so an idle process keeps
    // its kept memory until its next call into the service.
    void destroy(std::shared_ptr<WdoHandleCtx>& ctx);
    void startBackgroundThread();
    void stopBackgroundThread();

private:
    friend class WdoIOBuffer;

    // Holds a block taken from a page (WdoIOBuffer::releasePageData) and, when the owner
    // lets go of it, counts the page's bytes as released and hands the block on.
    struct TakenData {
        std::shared_ptr<WdoPageData> block;
        std::weak_ptr<WdoIOBufferService> service;
        int64_t size = 0;
        void operator()(WdoPageData*);
    };
    // The data taken from a page of `size` bytes, which stays counted as consumed until
    // the returned reference's last holder lets go. Takes no lock but the pool's.
    std::shared_ptr<WdoPageData> takenData(std::shared_ptr<WdoPageData> data, int64_t size);

    uint64_t getNextPageId() { return ++nextPageId_; }
    // The steps below run under mutex_.
    std::shared_ptr<WdoPage> allocatePage(std::shared_ptr<WdoHandleCtx>& ctx, uint64_t pageId, int64_t size,
                                          const std::shared_ptr<WdoOptions>& options);
    std::shared_ptr<WdoIOBuffer> allocateBuffer(std::shared_ptr<WdoHandleCtx>& ctx, int64_t size,
                                                const std::shared_ptr<WdoOptions>& options);
    std::shared_ptr<WdoPage> findPage(std::shared_ptr<WdoHandleCtx>& ctx, uint64_t pageId);
    int64_t reclaimPage(std::shared_ptr<WdoHandleCtx>& ctx, uint64_t pageId);
    // With the page's mutex held as well.
    int64_t reclaimHeldPage(std::shared_ptr<WdoHandleCtx>& ctx, WdoPage& page);
    void flushHeldPage(std::shared_ptr<WdoHandleCtx>& ctx, WdoPage& page);
    int64_t evictLastPages(std::shared_ptr<WdoHandleCtx>& ctx, int64_t target);
    void routineWorker();
    void shrinkPageIndex(std::shared_ptr<WdoHandleCtx>& ctx);
    void doStats(std::shared_ptr<WdoHandleCtx>& ctx);
    void workerLoop();

    WdoIOBufferServiceConf conf_;
    // Serialises init, so that its first-call body runs once; taken before mutex_.
    std::mutex initMutex_;
    std::atomic<bool> inited_{false};
    std::atomic<bool> running_{false};
    std::thread worker_;
    std::atomic<uint64_t> stopEntry_{0};  // the stop entered with the program's background services
    std::mutex mutex_;
    std::condition_variable wakeUp_;
    std::atomic<uint64_t> nextPageId_{0};
    std::atomic<int64_t> allocatedBytes_{0};
    std::atomic<int64_t> releasedBytes_{0};
    std::atomic<uint64_t> roomShortages_{0};
    int64_t lastShrinkMs_ = 0;
    int64_t lastStatsMs_ = 0;
    std::unordered_map<uint64_t, std::shared_ptr<WdoPage>> pages_;
    // Data strings of dropped pages, reused by the next page of their size; the idle ones go
    // with the index shrink.
    const std::shared_ptr<WdoPageDataPool> dataPool_ = std::make_shared<WdoPageDataPool>();
    std::unordered_map<int, std::multimap<int64_t, uint64_t>> pagesByState_;
};
