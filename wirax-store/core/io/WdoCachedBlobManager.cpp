#include "wirax-store/core/io/WdoCachedBlobManager.h"

#include <sstream>
#include <utility>
#include <vector>

#include "coroutine/coro_io/thread_start.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-store/core/WdoMetricsService.h"
#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/metrics/WdoMetricCatalogue.h"

namespace {

// The process's manager, read and set under the mutex. The library's atomic shared pointer
// takes a lock as well, and its load leaves a later store unordered after it.
std::shared_ptr<WdoCachedBlobManager> cachedBlobManager;
std::mutex cachedBlobManagerInitMtx;

}  // namespace

bool WdoCachedBlobLocator::operator==(const WdoCachedBlobLocator& other) const {
    const bool sameId = (!prefetcherId && !other.prefetcherId) ||
                        (prefetcherId && other.prefetcherId && *prefetcherId == *other.prefetcherId);
    return sameId && range.start == other.range.start && range.end == other.range.end;
}

std::ostream& operator<<(std::ostream& out, const WdoCachedBlobLocator& locator) {
    return out << wcomOrNull(locator.fileName) << ":" << locator.range << "@" << wcomOrNull(locator.prefetcherId);
}

std::string WdoCachedBlobLocator::toString() const {
    std::ostringstream out;
    out << *this;
    return out.str();
}

size_t WdoCachedBlobLocatorHash::operator()(const WdoCachedBlobLocator& locator) const {
    const uint64_t h = std::hash<std::string>()(locator.prefetcherId ? *locator.prefetcherId : std::string());
    return static_cast<size_t>((h + static_cast<uint64_t>(locator.range.start) + 1054) * 31 +
                               static_cast<uint64_t>(locator.range.end));
}

void WcomManagedCacheBlob::markAccessed(const WcomRange<int64_t>& range) {
    const int64_t s = range_.start;
    const int64_t e = range_.end;
    if (range.start >= e || s >= range.end) {
        return;
    }
    const int64_t step = (e - s - 1) / 7;
    for (int i = 0; i < 8; ++i) {
        const int64_t point = s + i * step;
        if (range.start <= point && point < range.end) {
            accessedPoints_ |= uint64_t{1} << i;
        }
    }
    accessedBytes_ += range.end - range.start;
    lastAccess_ = std::chrono::steady_clock::now();
}

bool WcomManagedCacheBlob::isFullyAccessed() const {
    return accessedPoints_ == 0xFF && accessedBytes_ >= range_.end - range_.start;
}

std::optional<std::string> WdoCachedBlobManager::checkSettings(int64_t capacity, std::optional<int64_t> idleSeconds,
                                                               int64_t secondChanceCapacity) {
    if (capacity < 0) {
        return "Blob cache capacity must not be negative: " + std::to_string(capacity);
    }
    if (secondChanceCapacity < 0) {
        return "Blob cache second-chance capacity must not be negative: " + std::to_string(secondChanceCapacity);
    }
    if (idleSeconds && *idleSeconds <= 0) {
        return "Blob cache idle time must be above 0 seconds: " + std::to_string(*idleSeconds);
    }
    return std::nullopt;
}

std::shared_ptr<WdoCachedBlobManager> WdoCachedBlobManager::getOrInit(int64_t capacity,
                                                                      std::optional<int64_t> idleSeconds,
                                                                      bool cleanFullyAccessed,
                                                                      int32_t secondChanceCapacity) {
    std::lock_guard<std::mutex> guard(cachedBlobManagerInitMtx);
    if (cachedBlobManager) {
        return cachedBlobManager;
    }
    if (auto fault = checkSettings(capacity, idleSeconds, secondChanceCapacity)) {
        LOG(ERROR) << "Refused to initialize CachedBlobManager: " << *fault;
        return nullptr;
    }
    auto manager =
        std::make_shared<WdoCachedBlobManager>(capacity, idleSeconds, cleanFullyAccessed, secondChanceCapacity);
    cachedBlobManager = manager;
    return manager;
}

std::shared_ptr<WdoCachedBlobManager> WdoCachedBlobManager::exchangeProcessManager(
    std::shared_ptr<WdoCachedBlobManager> manager) {
    std::lock_guard<std::mutex> guard(cachedBlobManagerInitMtx);
    return std::exchange(cachedBlobManager, std::move(manager));
}

WdoCachedBlobManager::WdoCachedBlobManager(int64_t capacity, std::optional<int64_t> idleSeconds,
                                           bool cleanFullyAccessed, int64_t secondChanceCapacity)
    : capacity_(capacity),
      secondChanceCapacity_(secondChanceCapacity),
      cleanFullyAccessed_(cleanFullyAccessed),
      idleSeconds_(idleSeconds) {
    LOG(INFO) << "Initializing CachedBlobManager with capacity " << capacity_ << ", "
              << "clean fully accessed " << (cleanFullyAccessed_ ? 1 : 0) << ", "
              << "second-chance capacity " << secondChanceCapacity_ << ", "
              << "idle timeout " << (idleSeconds_ ? std::to_string(*idleSeconds_) + "s" : std::string("none"));
    auto service = WdoStoreCore::getInstance().getMetricsService();
    if (service && service->getMetricsLevel() > 0) {
        service->setGauge(WDO_METRICS_STATIC, wdoMetricName(WdoMetric::PrefetchCacheCapacity), {},
                          static_cast<double>(capacity_));
    }
    if (idleSeconds_ && *idleSeconds_ > 0) {
        if (const std::error_code failed = coro_io::start_thread(cleaner_, [this] { cleanerTask(); })) {
            // The cache still works: idle blobs then leave only when the capacity needs room.
            LOG(WARNING) << coro_io::thread_start_failure("the idle-blob cleaner thread", failed)
                         << "; idle blobs stay until their room is needed";
        }
    }
}

WdoCachedBlobManager::~WdoCachedBlobManager() {
    {
        std::lock_guard<std::mutex> guard(cleanerMutex_);
        stop_ = true;
    }
    cleanerWakeUp_.notify_all();
    if (cleaner_.joinable()) {
        cleaner_.join();
    }
}

void WdoCachedBlobManager::recordSize() {
    auto service = WdoStoreCore::getInstance().getMetricsService();
    if (service && service->getMetricsLevel() > 0) {
        service->setGauge(WDO_METRICS_STATIC, wdoMetricName(WdoMetric::PrefetchCacheSize), {},
                          static_cast<double>(totalSize_.load()));
    }
}

void WdoCachedBlobManager::recordCounter(WdoMetric metric, int64_t bytes) {
    auto service = WdoStoreCore::getInstance().getMetricsService();
    if (service && service->getMetricsLevel() > 1) {
        service->addCounter(WDO_METRICS_STATIC, wdoMetricName(metric), {}, bytes);
    }
}

int64_t WdoCachedBlobManager::poolSize(const Pool& pool) {
    int64_t size = 0;
    pool.forEach([&size](const WdoCachedBlobLocator& locator, const auto&) { size += locator.range.length(); });
    return size;
}

std::shared_ptr<WcomManagedCacheBlob> WdoCachedBlobManager::registerBlob(const WdoCachedBlobLocator& locator,
                                                                         std::shared_ptr<WcomPrefetchTask> task) {
    std::lock_guard<std::mutex> guard(mutex_);
    const int64_t length = locator.range.length();
    const int64_t excess = length + totalSize_.load() - capacity_;
    if (excess > 0) {
        discardBySize(locator.prefetcherId, excess);
    }
    eraseBlob(locator);
    auto blob = std::make_shared<WcomManagedCacheBlob>(locator.range, std::move(task));
    normalPool_.push({locator, blob});
    totalSize_ += length;
    recordSize();
    recordCounter(WdoMetric::PrefetchCacheRegisteredSize, length);
    VLOG(99) << "Registered cache blob " << locator << ", current size is " << totalSize_.load() << "/" << capacity_;
    return blob;
}

std::shared_ptr<WcomManagedCacheBlob> WdoCachedBlobManager::getBlob(const WdoCachedBlobLocator& locator) {
    std::lock_guard<std::mutex> guard(mutex_);
    return getBlobUnlocked(locator);
}

std::shared_ptr<WcomManagedCacheBlob> WdoCachedBlobManager::getBlobUnlocked(const WdoCachedBlobLocator& locator) {
    if (auto blob = normalPool_.at(locator)) {
        return *blob;
    }
    if (auto it = secondChancePools_.find(wcomOrNull(locator.prefetcherId)); it != secondChancePools_.end()) {
        if (auto blob = it->second->at(locator)) {
            return *blob;
        }
    }
    return nullptr;
}

bool WdoCachedBlobManager::touchBlob(const WdoCachedBlobLocator& locator, const WcomRange<int64_t>& range) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto blob = getBlobUnlocked(locator);
    if (!blob || !blob->task()) {
        eraseBlob(locator);
        return false;
    }
    blob->markAccessed(range);
    if (!cleanFullyAccessed_ || !blob->isFullyAccessed()) {
        return true;
    }
    if (downgradeBlob(locator)) {
        recordCounter(WdoMetric::PrefetchCacheFullyAccessedSize, blob->range().length());
    }
    return false;
}

bool WdoCachedBlobManager::downgradeBlob(const WdoCachedBlobLocator& locator) {
    auto found = normalPool_.at(locator);
    if (!found) {
        return false;
    }
    VLOG(99) << "Downgrading cache blob " << locator;
    normalPool_.erase(locator);
    auto& pool = secondChancePools_[wcomOrNull(locator.prefetcherId)];
    if (!pool) {
        pool = std::make_unique<Pool>();
    }
    pool->push({locator, *found});
    recordCounter(WdoMetric::PrefetchCacheDowngradedSize, locator.range.length());
    int64_t size = poolSize(*pool);
    while (size > secondChanceCapacity_ && !pool->empty()) {
        auto oldest = pool->pop();
        const int64_t length = oldest->first.range.length();
        totalSize_ -= length;
        size -= length;
        recordCounter(WdoMetric::PrefetchCacheUnregisteredSize, length);
        VLOG(99) << "Evicted cache blob " << oldest->first << " from second-chance";
    }
    recordSize();
    VLOG(99) << "Current second-chance pool size for " << locator << " is " << size << "/" << secondChanceCapacity_
             << ", cache size is " << totalSize_.load() << "/" << capacity_;
    if (pool->empty()) {
        secondChancePools_.erase(wcomOrNull(locator.prefetcherId));
    }
    return true;
}

bool WdoCachedBlobManager::eraseBlob(const WdoCachedBlobLocator& locator, int64_t* erasedBytes) {
    const int64_t length = locator.range.length();
    if (normalPool_.erase(locator)) {
        totalSize_ -= length;
        recordSize();
        VLOG(99) << "Erased cache blob " << locator << " from normal pool, current cache size is " << totalSize_.load()
                 << "/" << capacity_;
    } else {
        auto it = secondChancePools_.find(wcomOrNull(locator.prefetcherId));
        if (it == secondChancePools_.end() || !it->second->erase(locator)) {
            return false;
        }
        totalSize_ -= length;
        const int64_t size = poolSize(*it->second);
        if (it->second->empty()) {
            secondChancePools_.erase(it);
        }
        recordSize();
        VLOG(99) << "Erased cache blob " << locator << " from second-chance pool, current second-chance pool size is "
                 << size << "/" << secondChanceCapacity_ << ", cache size is " << totalSize_.load() << "/" << capacity_;
    }
    if (erasedBytes) {
        *erasedBytes = length;
    }
    return true;
}

void WdoCachedBlobManager::unregisterBlob(const WdoCachedBlobLocator& locator) {
    std::lock_guard<std::mutex> guard(mutex_);
    int64_t erased = 0;
    if (eraseBlob(locator, &erased)) {
        recordCounter(WdoMetric::PrefetchCacheUnregisteredSize, erased);
    }
}

int64_t WdoCachedBlobManager::discardBySize(const std::shared_ptr<std::string>& prefetcherId, int64_t bytes) {
    const std::string id = wcomOrNull(prefetcherId);
    VLOG(99) << "Trying to clear for " << bytes << " bytes of cache space (prefetcherid: " << id << ")...";
    int64_t discarded = 0;
    if (auto it = secondChancePools_.find(id); it != secondChancePools_.end()) {
        while (discarded < bytes && !it->second->empty()) {
            auto oldest = it->second->pop();
            totalSize_ -= oldest->first.range.length();
            discarded += oldest->first.range.length();
            VLOG(99) << "Discarding cached blob from second-chance pool " << oldest->first << " (prefetcherid: " << id
                     << ")";
        }
        if (it->second->empty()) {
            secondChancePools_.erase(it);
        }
    }
    while (discarded < bytes) {
        auto oldest = normalPool_.pop();
        if (!oldest) {
            break;
        }
        totalSize_ -= oldest->first.range.length();
        discarded += oldest->first.range.length();
        VLOG(99) << "Discarding cached blob from normal pool " << oldest->first << " (prefetcherid: " << id << ")";
    }
    recordSize();
    recordCounter(WdoMetric::PrefetchCacheDiscardedSize, discarded);
    VLOG(99) << "Finished clearing cached blobs, discarded " << discarded << ", current size is " << totalSize_.load()
             << "/" << capacity_ << "(prefetcherid: " << id << ")";
    return discarded;
}

int64_t WdoCachedBlobManager::ensureSpaceFor(const std::shared_ptr<std::string>& prefetcherId, int64_t bytes) {
    const int64_t excess = bytes + totalSize_.load() - capacity_;
    if (excess <= 0) {
        return 0;
    }
    std::lock_guard<std::mutex> guard(mutex_);
    return discardBySize(prefetcherId, excess);
}

void WdoCachedBlobManager::cleanerTask() {
    const auto idle = std::chrono::seconds(*idleSeconds_);
    while (true) {
        {
            std::unique_lock<std::mutex> lock(cleanerMutex_);
            const auto deadline = std::chrono::steady_clock::now() + idle;
            cleanerWakeUp_.wait_until(lock, deadline, [this] { return stop_; });
            if (stop_) {
                return;
            }
        }
        cleanPass();
    }
}

void WdoCachedBlobManager::cleanPass() {
    std::lock_guard<std::mutex> guard(mutex_);
    const auto now = std::chrono::steady_clock::now();
    const auto idle = std::chrono::seconds(*idleSeconds_);
    std::vector<WdoCachedBlobLocator> idleBlobs;
    auto collect = [&](const WdoCachedBlobLocator& locator, const std::shared_ptr<WcomManagedCacheBlob>& blob) {
        if (now - blob->lastAccess() >= idle) {
            idleBlobs.push_back(locator);
        }
    };
    normalPool_.forEach(collect);
    for (auto& [id, pool] : secondChancePools_) {
        pool->forEach(collect);
    }
    for (const auto& locator : idleBlobs) {
        VLOG(99) << "Cleaning cached blob " << locator << " due to inactivity";
        int64_t erased = 0;
        if (eraseBlob(locator, &erased)) {
            cleanedSize_ += erased;
            recordCounter(WdoMetric::PrefetchCacheIdleCleanedSize, erased);
        }
    }
}
