/*
 * Holds the process-wide upload and download coroutine controllers and thread pools, each built on
 * first request. init() only stores limits and sizes, which are read at the moment of building, so
 * it has to run before the first getter; a later call does not alter what already exists. Each
 * holder has its own mutex, so building one does not block the others.
 */
#include "wirax-base/core/WcomResourceManager.h"

#include "wirax-base/core/Spd2GlogLogMessage.h"

WcomResourceManager& WcomResourceManager::Instance() {
    static WcomResourceManager manager;
    return manager;
}

// The holders are updated one after another, not as one step.
void WcomResourceManager::init(WcomResourceManagerConf conf) {
    {
        std::lock_guard<std::mutex> lock(upload_.mutex);
        upload_.coroutinesLimit = conf.uploadCoroutinesLimit;
    }
    {
        std::lock_guard<std::mutex> lock(download_.mutex);
        download_.coroutinesLimit = conf.downloadCoroutinesLimit;
    }
    {
        std::lock_guard<std::mutex> lock(uploadPool_.mutex);
        uploadPool_.threads = conf.uploadThreads;
        uploadPool_.queueSize = conf.uploadQueueSize;
    }
    // The download queue takes the configured size, as the upload queue does.
    std::lock_guard<std::mutex> lock(downloadPool_.mutex);
    downloadPool_.threads = conf.downloadThreads;
    downloadPool_.queueSize = conf.downloadQueueSize;
}

std::shared_ptr<WcomCoroutineController> WcomResourceManager::getController(ControllerHolder& holder,
                                                                            const char* kind) {
    // Once the controller exists, callers take this path and skip the mutex.
    if (auto existing = holder.controller.load()) {
        return existing;
    }
    std::lock_guard<std::mutex> lock(holder.mutex);
    // Checked again under the lock: two threads may both have found nothing above, and the second
    // must take the first one's controller, not build another with a separate limit.
    if (auto existing = holder.controller.load()) {
        return existing;
    }
    VLOG(99) << "Start " << kind << " coroutine controller, coroutines limit " << holder.coroutinesLimit;
    auto controller = std::make_shared<WcomCoroutineController>();
    controller->setLimit(holder.coroutinesLimit);
    // Stored only after the limit is set, because the unlocked check hands it out at once.
    holder.controller.store(controller);
    return controller;
}

std::shared_ptr<WcomCoroutineController> WcomResourceManager::getUploadCoroutineController() {
    return getController(upload_, "upload");
}

std::shared_ptr<WcomCoroutineController> WcomResourceManager::getDownloadCoroutineController() {
    return getController(download_, "download");
}

std::shared_ptr<WcomFixedThreadPool> WcomResourceManager::getPool(PoolHolder& holder, const char* kind,
                                                                  const char* name) {
    if (auto existing = holder.pool.load()) {
        return existing;
    }
    std::lock_guard<std::mutex> lock(holder.mutex);
    if (auto existing = holder.pool.load()) {
        return existing;
    }
    VLOG(99) << "Start " << kind << " thread pool, threads " << holder.threads << ", queue size " << holder.queueSize;
    auto pool =
        std::make_shared<WcomFixedThreadPool>(std::make_shared<std::string>(name), holder.threads, holder.queueSize);
    // Started before it is stored, so no other thread can obtain a pool that is not yet running.
    pool->start();
    pool->detach();
    holder.pool.store(pool);
    return pool;
}

std::shared_ptr<WcomFixedThreadPool> WcomResourceManager::getUploadThreadPool() {
    return getPool(uploadPool_, "upload", "SdkObjectUpload");
}

std::shared_ptr<WcomFixedThreadPool> WcomResourceManager::getDownloadThreadPool() {
    return getPool(downloadPool_, "download", "SdkObjectDownload");
}

// Drops only the manager's own references to the pools: a caller still holding one keeps it alive,
// and the next getter builds a new pool from the stored settings. The controllers stay as they
// are.
void WcomResourceManager::reset() {
    {
        std::lock_guard<std::mutex> lock(uploadPool_.mutex);
        uploadPool_.pool.store(nullptr);
    }
    std::lock_guard<std::mutex> lock(downloadPool_.mutex);
    downloadPool_.pool.store(nullptr);
}
