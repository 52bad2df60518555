/*
 * Hands out pages of IO memory against a byte budget and takes them back. An acquire makes room if
 * it must, builds a page and indexes it by id; the first state report also lists it by state and
 * last active time, and eviction looks at listed pages only. A release or an eviction takes the
 * page out of the index and counts its bytes as free, and the data pool's room is then set again
 * so that kept blocks fit beside the consumed bytes. Upkeep of indexes and gauges runs on the
 * worker or inline, under the same lock as the page steps.
 */
#include "wirax-store/core/memory/WdoIOBufferService.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <exception>
#include <fstream>
#include <string>

#include "coroutine/coro_io/thread_start.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomBackgroundServices.h"
#include "wirax-base/core/WcomFileUtil.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoMetricsService.h"
#include "wirax-store/core/WdoOptions.h"
#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/memory/WdoIOBuffer.h"
#include "wirax-store/core/metrics/WdoMetricCatalogue.h"

namespace {

// Eviction visits the states in this order; pages being read (9) or uploaded (10) stay.
constexpr WdoPage::STATE kEvictionOrder[] = {WdoPage::RELEASED,   WdoPage::RESERVED_4, WdoPage::RESERVED_3,
                                             WdoPage::PREFETCHED, WdoPage::WRITTEN,    WdoPage::DEFAULT,
                                             WdoPage::WRITE_OPEN, WdoPage::RESERVED_7, WdoPage::RESERVED_8};

// Times the acquire wait on the steady clock, so setting the system clock neither cuts the wait
// short nor stretches it.
int64_t steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A spill either writes every byte or fails: a short write would drop the rest unseen.
bool writeFully(int fd, const char* src, int64_t size) {
    int64_t done = 0;
    while (done < size) {
        // The offset is passed explicitly, so a short write resumes where it ended: of 10 bytes
        // with 6 written, the next call sends 4 from src + 6 to file offset 6.
        const ssize_t n = ::pwrite(fd, src + done, static_cast<size_t>(size - done), done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A return of 0 counts as failure too, since retrying without progress could loop forever.
        // A size of 0 never gets here and succeeds without a write.
        if (n <= 0) {
            return false;
        }
        done += n;
    }
    return true;
}

// Resident memory of the process, the figure the "total in use" gauge reports.
int64_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    long long total = 0;
    long long resident = 0;
    // The first two fields of statm are counted in memory pages, hence the multiplication below:
    // 2000 resident pages of 4096 bytes give 8192000. An unreadable file yields 0.
    if (!(statm >> total >> resident)) {
        return 0;
    }
    return resident * ::sysconf(_SC_PAGESIZE);
}

}  // namespace

WdoIOBufferService::~WdoIOBufferService() {
    inited_ = false;
    // The entered callback captures this, so it is withdrawn before the members go; the worker is
    // then joined because its loop uses them too.
    WcomBackgroundServices::remove(stopEntry_.load());
    stopBackgroundThread();
}

// Wall-clock time, used for page activity and the upkeep intervals. routineWorker compares its
// coarse real-time clock with these stamps, so both have to stay on the same time scale.
int64_t WdoIOBufferService::getCurrentTimeMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

int64_t WdoIOBufferService::getBufferCapacity() {
    auto& pool = WdoStoreCore::getInstance().getMemoryPoolSettings();
    // The cast drops the fraction: 1001 pool bytes at a ratio of 0.5 give a capacity of 500.
    return static_cast<int64_t>(static_cast<double>(pool.capacity.load()) * pool.highRatio.load());
}

int64_t WdoIOBufferService::getTotalConsumedBytes() const {
    // The two counters are not read as one step. If allocated reads 100 and another thread then
    // allocates 50 and releases 150, released reads 150 and the difference is -50, which the next
    // line turns into 0.
    const int64_t consumed = allocatedBytes_.load() - releasedBytes_.load();
    return consumed > 0 ? consumed : 0;
}

void WdoIOBufferService::init(std::shared_ptr<WdoHandleCtx>&, const WdoIOBufferServiceConf& conf) {
    // Each starting store has just written the pool record, perhaps lowering the capacity.
    dataPool_->setRoom(getBufferCapacity() - getTotalConsumedBytes());
    // Held to the end: a caller beside the first waits for it and then finds it done.
    std::lock_guard<std::mutex> once(initMutex_);
    if (inited_) {
        return;
    }
    {
        // acquire reads conf_ under this lock. The block ends before startBackgroundThread, which
        // takes the same non-recursive mutex itself.
        std::lock_guard<std::mutex> guard(mutex_);
        conf_ = conf;
        // Both intervals start counting now, so the first shrink and the first gauges come one
        // full interval after init.
        lastShrinkMs_ = lastStatsMs_ = getCurrentTimeMs();
        allocatedBytes_ = 0;
        releasedBytes_ = 0;
    }
    if (conf_.backgroundThreadEnable) {
        startBackgroundThread();
    }
    auto& pool = WdoStoreCore::getInstance().getMemoryPoolSettings();
    LOG(INFO) << "Memory pool capacity " << pool.capacity.load() << ", Memory buffer capacity " << getBufferCapacity()
              << ", low watermark " << pool.lowRatio.load() << ", high watermark " << pool.highRatio.load()
              << ", background thread enable " << (conf_.backgroundThreadEnable ? 1 : 0)
              << ", background thread interval " << conf_.backgroundIntervalMs << ", shrink interval "
              << conf_.shrinkIntervalMs << ", acquire wait total ms " << conf_.acquireWaitTotalMs;
    auto metrics = WdoStoreCore::getInstance().getMetricsService();
    if (metrics && metrics->getMetricsLevel() > 0) {
        metrics->setGauge(WDO_METRICS_STATIC, wdoMetricName(WdoMetric::MemoryTotalMaxBytes), {},
                          static_cast<double>(pool.capacity.load()));
        metrics->setGauge(WDO_METRICS_STATIC, wdoMetricName(WdoMetric::MemoryTotalInuseBytes), {}, 0);
        metrics->setGauge(WDO_METRICS_STATIC, wdoMetricName(WdoMetric::MemoryIoBufferRatio), {}, pool.highRatio.load());
        metrics->setGauge(WDO_METRICS_STATIC, wdoMetricName(WdoMetric::MemoryIoBufferMaxBytes), {},
                          static_cast<double>(getBufferCapacity()));
        metrics->setGauge(WDO_METRICS_STATIC, wdoMetricName(WdoMetric::MemoryIoBufferInuseBytes), {}, 0);
    }
    // Set last, so isInited turns true only once the settings and the worker are in place.
    inited_ = true;
}

std::shared_ptr<WdoIOBuffer> WdoIOBufferService::acquire(std::shared_ptr<WdoHandleCtx>& ctx, int64_t size,
                                                         const std::shared_ptr<WdoOptions>& options) {
    const int64_t capacity = getBufferCapacity();
    // Refused before any waiting: no amount of eviction makes room for a size above the whole
    // capacity.
    if (size < 0 || capacity < size) {
        ctx->setError(WdoCode::MemoryNotEnough, "memory not enough for acquire");
        return nullptr;
    }
    int64_t consumed = getTotalConsumedBytes();
    if (consumed + size > capacity) {
        const int64_t start = steadyMs();
        dataPool_->clear();  // kept memory goes first
        int64_t waitTotal = 0;
        int64_t waitInterval = 0;
        {
            // The wait settings are copied so that the loop can sleep without the lock; other
            // threads need it to report states and release pages meanwhile.
            std::lock_guard<std::mutex> guard(mutex_);
            waitTotal = conf_.acquireWaitTotalMs;
            waitInterval = conf_.acquireWaitIntervalMs;
        }
        for (int pass = 0;; ++pass) {
            // The counter is shared by all callers and passes, so one shortage in five is logged,
            // starting with the first.
            if (roomShortages_.fetch_add(1) % 5 == 0) {
                LOG(INFO) << "memory not enough for acquire, consumed size: " << consumed << ", max size: " << capacity
                          << ", acquire size: " << size;
            }
            // Tested before the eviction, so a total wait of 0 allocates at once without evicting
            // anything.
            if (steadyMs() - start >= waitTotal) {
                break;
            }
            // The first pass evicts without sleeping. With capacity 100, 90 consumed and a size of
            // 30, it asks for 20 bytes; if they are freed, the second pass sleeps, reads 70, asks
            // for 0 and leaves the loop.
            if (pass > 0 && waitInterval > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(waitInterval));
            }
            consumed = getTotalConsumedBytes();
            {
                // Eviction gets a context of its own: allocateBuffer judges the caller's context
                // by isOk, so an eviction error left there would pass for a failed allocation.
                auto evictCtx = std::make_shared<WdoHandleCtx>();
                std::lock_guard<std::mutex> guard(mutex_);
                evictLastPages(evictCtx, consumed + size - capacity);
            }
            // The count from before this pass's eviction: a pass that made room is followed
            // by one that waits and finds it.
            if (consumed + size <= capacity) {
                break;
            }
        }
        const int64_t elapsed = steadyMs() - start;
        // Running out of time is not an error. The warning is the only trace, and the allocation
        // below takes consumption over the capacity.
        if (elapsed >= waitTotal) {
            LOG(WARNING) << "memory not enough for acquire but allocate anyway, consumed size: " << consumed
                         << ", max size: " << capacity << ", size: " << size << ", cost: " << elapsed << "ms";
        }
    }
    std::lock_guard<std::mutex> guard(mutex_);
    return allocateBuffer(ctx, size, options);
}

std::shared_ptr<WdoIOBuffer> WdoIOBufferService::tryAcquire(std::shared_ptr<WdoHandleCtx>& ctx, int64_t size,
                                                            const std::shared_ptr<WdoOptions>& options) {
    const int64_t capacity = getBufferCapacity();
    const int64_t consumed = getTotalConsumedBytes();
    // One test covers both a full pool and a size above the capacity, so either gives
    // BufferUnavailable. After an overshoot, say 120 consumed of 100, the room is -20 and even a
    // size of 0 is refused.
    if (size < 0 || capacity - consumed < size) {
        ctx->setError(WdoCode::BufferUnavailable,
                      std::make_shared<std::string>(
                          "memory not enough for tryAcquire, consumed size: " + std::to_string(consumed) +
                          ", max size: " + std::to_string(capacity) + ", required size: " + std::to_string(size)));
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(mutex_);
    return allocateBuffer(ctx, size, options);
}

std::shared_ptr<WdoIOBuffer> WdoIOBufferService::allocateBuffer(std::shared_ptr<WdoHandleCtx>& ctx, int64_t size,
                                                                const std::shared_ptr<WdoOptions>& options) {
    auto page = allocatePage(ctx, getNextPageId(), size, options);
    // The test is on the context, not on the page, so the caller's context must arrive without an
    // earlier error.
    if (!ctx->isOk()) {
        return nullptr;
    }
    if (!conf_.backgroundThreadEnable) {
        routineWorker();
    }
    // The buffer gets only a weak reference, so an outstanding buffer does not keep the service
    // alive.
    return std::make_shared<WdoIOBuffer>(page, size, options, weak_from_this());
}

std::shared_ptr<WdoPage> WdoIOBufferService::allocatePage(std::shared_ptr<WdoHandleCtx>& ctx, uint64_t pageId,
                                                          int64_t size, const std::shared_ptr<WdoOptions>& options) {
    // The page reuses a kept block of exactly this size if the pool has one, otherwise it
    // allocates. A refused allocation shows as null data, not as an exception.
    auto page = std::make_shared<WdoPage>(pageId, size, options, dataPool_);
    if (!page->data) {
        // The system refused the memory: what is kept for reuse goes first, as when the pool is full.
        dataPool_->clear();
        page = std::make_shared<WdoPage>(pageId, size, options, dataPool_);
    }
    if (!page->data) {
        ctx->setError(WdoCode::MemoryNotEnough,
                      std::make_shared<std::string>("memory not enough for acquire, the system refused " +
                                                    std::to_string(size) + " bytes of page memory"));
        return nullptr;
    }
    // Indexed by id but not yet listed by state: until the first updateState, eviction and the
    // per-state sums do not see this page.
    pages_.emplace(pageId, page);
    allocatedBytes_ += size;
    // Consumption rose, so the room for kept blocks falls: with capacity 100 and consumption going
    // from 60 to 80, it drops from 40 to 20 and the pool frees its oldest blocks beyond that.
    dataPool_->setRoom(getBufferCapacity() - getTotalConsumedBytes());
    return page;
}

void WdoIOBufferService::updateState(std::shared_ptr<WdoHandleCtx>& ctx, uint64_t pageId, WdoPage::STATE state,
                                     const std::shared_ptr<WdoOptions>&) {
    std::lock_guard<std::mutex> guard(mutex_);
    const auto found = pages_.find(pageId);
    if (found == pages_.end()) {
        ctx->setError(WdoCode::InternalError, "page not found");
        return;
    }
    const auto page = found->second;
    if (!page) {
        ctx->setError(WdoCode::InternalError, "page not exists");
        return;
    }
    int64_t listedAt = 0;
    {
        std::lock_guard<std::mutex> pageGuard(page->mutex);
        // The listing is keyed by the page's last active time, so the old entry must be found and
        // erased before the state and time below change; afterwards its key would be lost.
        auto listed = pagesByState_.find(page->state);
        if (listed != pagesByState_.end()) {
            // Several pages can share one millisecond. If pages 7 and 8 are both listed at 1000,
            // the range holds both and the id picks the right one.
            auto [from, to] = listed->second.equal_range(page->lastActiveMs);
            for (auto it = from; it != to; ++it) {
                if (it->second == pageId) {
                    listed->second.erase(it);
                    break;
                }
            }
        }
        page->state = state;
        // A released page is dropped at once: its time is never read again.
        if (state != WdoPage::RELEASED) {
            page->lastActiveMs = listedAt = getCurrentTimeMs();
        }
    }
    if (state != WdoPage::RELEASED) {
        pagesByState_[state].emplace(listedAt, pageId);
    } else {
        // Called after the page's mutex is let go, because reclaimPage locks it again and
        // std::mutex is not recursive.
        reclaimPage(ctx, pageId);
    }
    if (!conf_.backgroundThreadEnable) {
        routineWorker();
    }
}

void WdoIOBufferService::updateState(std::shared_ptr<WdoHandleCtx>& ctx, const std::shared_ptr<WdoIOBuffer>& buffer,
                                     WdoPage::STATE state, const std::shared_ptr<WdoOptions>& options) {
    // A null buffer is ignored without an error. The service lock is not taken here, as the
    // overload called below takes it.
    if (!buffer) {
        return;
    }
    const uint64_t pageId = buffer->getPageId(ctx);
    if (!ctx->isOk()) {
        return;
    }
    updateState(ctx, pageId, state, options);
}

// Either failure leaves an error in the context as well as returning null; evictLastPages relies
// on it to report a stale listing.
std::shared_ptr<WdoPage> WdoIOBufferService::findPage(std::shared_ptr<WdoHandleCtx>& ctx, uint64_t pageId) {
    const auto found = pages_.find(pageId);
    if (found == pages_.end()) {
        ctx->setError(WdoCode::InternalError, "page not found");
        return nullptr;
    }
    if (!found->second) {
        ctx->setError(WdoCode::InternalError, "page not exists");
    }
    return found->second;
}

int64_t WdoIOBufferService::reclaimPage(std::shared_ptr<WdoHandleCtx>& ctx, uint64_t pageId) {
    // This reference keeps the page alive through the erase from the index; without it the page
    // could be destroyed while its mutex is still locked.
    const auto page = findPage(ctx, pageId);
    if (!page) {
        return 0;
    }
    std::lock_guard<std::mutex> pageGuard(page->mutex);
    return reclaimHeldPage(ctx, *page);
}

int64_t WdoIOBufferService::reclaimHeldPage(std::shared_ptr<WdoHandleCtx>&, WdoPage& page) {
    // A page whose data its owner took (releasePageData) leaves the index all the same, but
    // frees no memory: its bytes stay counted until the taken block goes (takenData).
    const auto freed = page.data ? static_cast<int64_t>(page.data->size()) : 0;
    page.dropped = true;
    // A page whose data was taken is skipped here because TakenData adds its bytes later; adding
    // them here too would count them as released twice.
    if (page.data) {
        releasedBytes_ += page.size;
    }
    // The room grows before the index lets go of the page, so that a block coming back to the pool
    // finds space for it.
    dataPool_->setRoom(getBufferCapacity() - getTotalConsumedBytes());
    // Only the id index is updated. The callers erase the state listing themselves: updateState
    // before the call, evictLastPages after it.
    pages_.erase(page.id);
    return freed;
}

std::shared_ptr<WdoPageData> WdoIOBufferService::takenData(std::shared_ptr<WdoPageData> data, int64_t size) {
    if (!data) {
        return data;
    }
    // Read in a statement of its own: the next line moves data away, and the order in which the
    // arguments are evaluated is not fixed.
    WdoPageData* const block = data.get();
    // The new reference has its own count, with the original held inside the deleter. The block
    // therefore stays out until the last holder of the new reference lets go, and the deleter then
    // does the accounting.
    return std::shared_ptr<WdoPageData>(block, TakenData{std::move(data), weak_from_this(), size});
}

void WdoIOBufferService::TakenData::operator()(WdoPageData*) {
    // Counted free before the block goes back, as a reclaimed page is: the pool may keep it.
    if (const auto owner = service.lock()) {
        owner->releasedBytes_ += size;
        owner->dataPool_->setRoom(getBufferCapacity() - owner->getTotalConsumedBytes());
    }
    // Reset by hand because the deleter can live on for as long as weak references to the taken
    // data exist, and would keep the block with it.
    block.reset();
}

void WdoIOBufferService::flushHeldPage(std::shared_ptr<WdoHandleCtx>& ctx, WdoPage& page) {
    if (!page.data) {
        ctx->setError(WdoCode::InternalError, "pageData is null");
        return;
    }
    if (!page.options) {
        ctx->setError(WdoCode::InvalidArgument, "flush page failed, page options is null");
        return;
    }
    const std::string path = page.spillPath();
    if (path.empty()) {
        ctx->setError(WdoCode::InvalidArgument, "flush page failed, invalid local path");
        return;
    }
    // A new file of this user only: an existing file or a link at the path is never
    // written through, and a failed spill leaves no partial file behind.
    const int fd = WcomFileUtil::openRegularFile(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    // Any negative value means failure. An offset of 0 is a success that leaves an empty file,
    // since written is then 0.
    int64_t written = -1;
    if (fd >= 0) {
        // Only the first offset bytes go to the file, not the page's full size.
        written = writeFully(fd, page.data->data(), page.offset) ? page.offset : -1;
        // An error from close can report a write that failed late, so the spill counts as failed
        // although each pwrite succeeded.
        if (::close(fd) != 0) {
            written = -1;
        }
        if (written < 0) {
            ::unlink(path.c_str());
        }
    }
    if (written < 0) {
        ctx->setError(WdoCode::InternalError,
                      std::make_shared<std::string>("io buffer flush to local file failed, path: " + path +
                                                    ", pageOffset: " + std::to_string(page.offset) +
                                                    ", writtenLen: " + std::to_string(written)));
    }
}

// Works through the states until target bytes are freed, and may overshoot by part of a page: for
// a target of 20, pages of 8 and 16 bytes give 24. A target of 0 or less evicts nothing. The
// return value can fall short of the target when no more pages qualify.
int64_t WdoIOBufferService::evictLastPages(std::shared_ptr<WdoHandleCtx>& ctx, int64_t target) {
    int64_t evicted = 0;
    for (const auto state : kEvictionOrder) {
        if (evicted >= target) {
            break;
        }
        auto listed = pagesByState_.find(state);
        if (listed == pagesByState_.end()) {
            continue;
        }
        // Keys are last active times in ascending order, so begin is the page that has been idle
        // longest.
        auto& byAge = listed->second;
        for (auto it = byAge.begin(); it != byAge.end() && evicted < target;) {
            const uint64_t pageId = it->second;
            if (const auto page = findPage(ctx, pageId)) {
                // Spill and drop under one hold of the page's mutex, so no write lands between.
                std::lock_guard<std::mutex> pageGuard(page->mutex);
                // Only this state is spilled to disk; pages in the other states are dropped
                // without being written.
                if (state == WdoPage::WRITTEN) {
                    flushHeldPage(ctx, *page);
                    if (!ctx->isOk()) {
                        ctx->clear();  // the page stays in memory and listed
                        ++it;
                        continue;
                    }
                }
                evicted += reclaimHeldPage(ctx, *page);
            }
            // A failed spill has already gone on to the next page, so an error here comes from
            // findPage: the listing names a page the index no longer has. The stale entry is
            // erased below like an evicted one.
            if (!ctx->isOk()) {
                if (inited_) {
                    const auto message = ctx->getErrMsg();
                    LOG(WARNING) << "evict last active page failed, pageId " << pageId << ", state "
                                 << static_cast<int>(state)
                                 << ", msg: " << (message && !message->empty() ? *message : std::string(kWcomNullText));
                }
                ctx->clear();
            }
            it = byAge.erase(it);
        }
    }
    return evicted;
}

// Can add up to less than the total consumed bytes: pages not yet given a state and pages whose
// data was taken count in the total but not here.
int64_t WdoIOBufferService::getConsumedBytesByState(WdoPage::STATE state) {
    std::lock_guard<std::mutex> guard(mutex_);
    int64_t sum = 0;
    const auto listed = pagesByState_.find(state);
    if (listed == pagesByState_.end()) {
        return 0;
    }
    for (const auto& [ms, pageId] : listed->second) {
        const auto found = pages_.find(pageId);
        if (found == pages_.end() || !found->second) {
            continue;
        }
        std::lock_guard<std::mutex> pageGuard(found->second->mutex);
        if (found->second->data) {
            sum += found->second->size;
        }
    }
    return sum;
}

void WdoIOBufferService::routineWorker() {
    // Runs on every allocation and state change when there is no worker: the common case,
    // nothing due yet, is told by the cheap coarse clock. It may lag the precise clock by a
    // tick, so anything due within the slack goes on to the precise checks below.
    constexpr int64_t kCoarseSlackMs = 20;
    timespec coarse{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &coarse);
    // The slack makes the time read late rather than early. With an interval of 5000 and the last
    // run at 1000000, a coarse 1004985 becomes 1005005 and goes on; the precise check then decides
    // whether the work is due.
    const int64_t now = static_cast<int64_t>(coarse.tv_sec) * 1000 + coarse.tv_nsec / 1000000 + kCoarseSlackMs;
    if (now - lastShrinkMs_ < conf_.shrinkIntervalMs && now - lastStatsMs_ < conf_.backgroundIntervalMs) {
        return;
    }
    auto ctx = std::make_shared<WdoHandleCtx>();
    shrinkPageIndex(ctx);
    ctx->clear();
    doStats(ctx);
    ctx->clear();
}

void WdoIOBufferService::shrinkPageIndex(std::shared_ptr<WdoHandleCtx>&) {
    const int64_t now = getCurrentTimeMs();
    if (now - lastShrinkMs_ < conf_.shrinkIntervalMs) {
        return;
    }
    // Rebuilt rather than erased in place: hash maps keep their buckets after erase.
    std::unordered_map<uint64_t, std::shared_ptr<WdoPage>> pages;
    for (const auto& [pageId, page] : pages_) {
        if (page) {
            pages.emplace(pageId, page);
        } else if (inited_) {
            LOG(WARNING) << "skip null page for pageId " << pageId;
        }
    }
    // Swapped in before the listings are rebuilt, because the loop below keeps only entries whose
    // page is in the new pages_.
    pages_.swap(pages);
    std::unordered_map<int, std::multimap<int64_t, uint64_t>> byState;
    for (const auto& [state, byAge] : pagesByState_) {
        auto& kept = byState[state];
        for (const auto& entry : byAge) {
            if (pages_.contains(entry.second)) {
                // Entries arrive in key order, so the end hint makes each insert constant time and
                // keeps pages of equal time in their order.
                kept.insert(kept.end(), entry);
            }
        }
    }
    pagesByState_.swap(byState);
    dataPool_->dropIdle(conf_.shrinkIntervalMs);  // memory kept for reuse is not held through idle times
    // Set after the work, so a rebuild that throws stays due and is tried again at the next run.
    lastShrinkMs_ = now;
}

void WdoIOBufferService::doStats(std::shared_ptr<WdoHandleCtx>&) {
    const int64_t now = getCurrentTimeMs();
    // Checked before the gauges are gathered, as one of them opens and parses a file under /proc
    // while the service lock is held.
    if (now - lastStatsMs_ < conf_.backgroundIntervalMs) {
        return;
    }
    auto& pool = WdoStoreCore::getInstance().getMemoryPoolSettings();
    auto metrics = WdoStoreCore::getInstance().getMetricsService();
    const std::pair<WdoMetric, double> gauges[] = {
        {WdoMetric::MemoryTotalMaxBytes, static_cast<double>(pool.capacity.load())},
        {WdoMetric::MemoryTotalInuseBytes, static_cast<double>(residentBytes())},
        {WdoMetric::MemoryIoBufferRatio, pool.highRatio.load()},
        {WdoMetric::MemoryIoBufferMaxBytes, static_cast<double>(getBufferCapacity())},
        {WdoMetric::MemoryIoBufferInuseBytes, static_cast<double>(getTotalConsumedBytes())},
    };
    for (const auto& [metric, value] : gauges) {
        if (metrics && metrics->getMetricsLevel() > 0) {
            metrics->setGauge(WDO_METRICS_STATIC, wdoMetricName(metric), {}, value);
        }
    }
    // Advanced even when there is no metrics service, so the gathering above still happens at most
    // once per interval.
    lastStatsMs_ = now;
}

void WdoIOBufferService::startBackgroundThread() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (running_) {
        return;
    }
    // Ended with the program's other background services, before main returns.
    const auto entry = WcomBackgroundServices::add([this] { stopBackgroundThread(); });
    if (entry == 0) {
        return;  // the process is ending
    }
    // Kept so that a later stop can withdraw the entry.
    stopEntry_.store(entry);
    // The lock is held until this method returns, and the worker's loop starts by taking it, so
    // the worker sees the final value of running_.
    running_ = true;
    if (const std::error_code failed = coro_io::start_thread(worker_, [this] { workerLoop(); })) {
        // The buffers still serve every caller; only the background shrink is missing. (The
        // entered stop finds nothing running.)
        running_ = false;
        LOG(WARNING) << coro_io::thread_start_failure("the IO buffer service's background thread", failed)
                     << "; the buffers are not shrunk in the background";
        return;
    }
}

void WdoIOBufferService::workerLoop() {
    std::unique_lock<std::mutex> guard(mutex_);
    while (running_) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(conf_.backgroundIntervalMs);
        // The wait lets go of the lock and takes it back before returning. True means a stop was
        // asked for; false means the interval passed, and the upkeep runs with the lock held, as
        // it requires.
        if (wakeUp_.wait_until(guard, deadline, [this] { return !running_; })) {
            break;
        }
        // An exception leaving the thread's function would end the process, so a failed round is
        // logged and the loop carries on.
        try {
            routineWorker();
        } catch (const std::exception& e) {
            if (inited_) {
                VLOG(99) << e.what();
            }
        } catch (...) {
            LOG(WARNING) << "WdoIOBufferService: Failed to do routineWorks";
        }
    }
}

void WdoIOBufferService::stopBackgroundThread() {
    {
        // The flag is atomic, yet it changes under the lock: otherwise the notify could fall
        // between the worker's test and its sleep, and the worker would sleep out its interval. It
        // also lets just one caller go on to the join.
        std::lock_guard<std::mutex> guard(mutex_);
        if (!running_) {
            return;
        }
        running_ = false;
    }
    wakeUp_.notify_all();
    if (worker_.joinable()) {
        // Joined without the lock, since the worker has to take it again to leave its wait.
        worker_.join();
    }
    WcomBackgroundServices::remove(stopEntry_.exchange(0));
}

// Ends the worker but leaves pages, counters and kept memory as they are. With inited_ false, a
// later init runs its first-call body again.
void WdoIOBufferService::destroy(std::shared_ptr<WdoHandleCtx>&) {
    inited_ = false;
    if (conf_.backgroundThreadEnable) {
        stopBackgroundThread();
    }
}
