#pragma once

// Guards that change a part of the process-wide store core for one test and put it back.

#include <memory>
#include <mutex>
#include <utility>

#include "wirax-store/core/WdoMetricsService.h"
#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/io/WdoCachedBlobManager.h"

// Sets the pool record to `bytes` of IO buffer capacity (high ratio 1) for the life of the
// object; every buffer service reads it afresh on each call.
class IoPoolScope {
public:
    explicit IoPoolScope(int64_t bytes) : capacity_(pool().capacity.load()), ratio_(pool().highRatio.load()) {
        pool().highRatio.store(1.0);
        pool().capacity.store(bytes);
    }
    ~IoPoolScope() {
        pool().capacity.store(capacity_);
        pool().highRatio.store(ratio_);
    }
    IoPoolScope(const IoPoolScope&) = delete;
    IoPoolScope& operator=(const IoPoolScope&) = delete;

private:
    static WdoStoreCore::MemoryPoolSettings& pool() { return WdoStoreCore::getInstance().getMemoryPoolSettings(); }
    const int64_t capacity_;
    const double ratio_;
};

// Installs a metrics service for the life of the object.
class MetricsServiceScope {
public:
    explicit MetricsServiceScope(std::shared_ptr<WdoMetricsService> replacement) {
        auto& core = WdoStoreCore::getInstance();
        std::lock_guard<std::mutex> guard(core.metricsMutex);
        saved_ = std::exchange(core.metricsService, std::move(replacement));
    }
    ~MetricsServiceScope() {
        auto& core = WdoStoreCore::getInstance();
        std::lock_guard<std::mutex> guard(core.metricsMutex);
        core.metricsService = saved_;
    }
    MetricsServiceScope(const MetricsServiceScope&) = delete;
    MetricsServiceScope& operator=(const MetricsServiceScope&) = delete;

private:
    std::shared_ptr<WdoMetricsService> saved_;
};

// Gives the process a memory pool of `bytes` (the high ratio kept) and no blob cache for the
// life of the object, so the next reader makes the cache from that pool whatever readers ran
// before; puts the pool's capacity and the earlier cache back at its end.
class BlobCacheScope {
public:
    explicit BlobCacheScope(int64_t bytes) : capacity_(pool().capacity.load()) {
        pool().capacity.store(bytes);
        saved_ = WdoCachedBlobManager::exchangeProcessManager(nullptr);
    }
    ~BlobCacheScope() {
        WdoCachedBlobManager::exchangeProcessManager(saved_);
        pool().capacity.store(capacity_);
    }
    BlobCacheScope(const BlobCacheScope&) = delete;
    BlobCacheScope& operator=(const BlobCacheScope&) = delete;

private:
    static WdoStoreCore::MemoryPoolSettings& pool() { return WdoStoreCore::getInstance().getMemoryPoolSettings(); }
    const int64_t capacity_;
    std::shared_ptr<WdoCachedBlobManager> saved_;
};
