#pragma once

#include <memory>
#include <mutex>

#include "coroutine/util/atomic_shared_ptr.h"
#include "wirax-base/core/WcomCoroutineController.h"

#include "wirax-base/core/WcomFixedThreadPool.h"

// Limits the store set-up hands to the resource manager.
struct WcomResourceManagerConf {
    int uploadCoroutinesLimit;
    int downloadCoroutinesLimit;
    int uploadThreads;
    int uploadQueueSize;
    int downloadThreads;
    int downloadQueueSize;
};

// The process-wide owner of the shared means for transfers: the upload and download
// coroutine controllers and the upload and download thread pools, each created on first
// request from the limits given to init() and then shared by every store and stream.
// Getters are thread-safe and lock only on the first request of each holder. Pools are
// started and detached, so their workers are never joined.
class WcomResourceManager {
public:
    static WcomResourceManager& Instance();

    // Objects already created keep their settings.
    void init(WcomResourceManagerConf conf);

    std::shared_ptr<WcomCoroutineController> getUploadCoroutineController();
    std::shared_ptr<WcomCoroutineController> getDownloadCoroutineController();
    std::shared_ptr<WcomFixedThreadPool> getUploadThreadPool();
    std::shared_ptr<WcomFixedThreadPool> getDownloadThreadPool();
    // Drops the manager's pools (upload, then download); the next request makes new ones.
    // Nothing is stopped: tasks already given to the old pools still run.
    void reset();

private:
    struct ControllerHolder {
        std::mutex mutex;
        int coroutinesLimit = 200;
        zdq::util::atomic_shared_ptr<WcomCoroutineController> controller;
    };

    struct PoolHolder {
        PoolHolder(int q) : queueSize(q) {}
        std::mutex mutex;
        int threads = 5;
        int queueSize;
        zdq::util::atomic_shared_ptr<WcomFixedThreadPool> pool;
    };
    static std::shared_ptr<WcomFixedThreadPool> getPool(PoolHolder& holder, const char* kind, const char* name);

    WcomResourceManager() = default;
    static std::shared_ptr<WcomCoroutineController> getController(ControllerHolder& holder, const char* kind);

    // Released at exit in reverse order: download pool, upload pool, then the controllers.
    ControllerHolder upload_;
    ControllerHolder download_;
    PoolHolder uploadPool_{5};
    PoolHolder downloadPool_{5};
};
