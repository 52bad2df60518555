#pragma once

#include <memory>
#include <mutex>

#include "coroutine/util/atomic_shared_ptr.h"
#include "wirax-base/core/WcomCoroutineController.h"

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
// coroutine controllers, each created on first request from the limits given to init()
// and then shared by every store and stream. Getters are thread-safe and lock only on the
// first request of each holder.
class WcomResourceManager {
public:
    static WcomResourceManager& Instance();

    // Objects already created keep their settings.
    void init(WcomResourceManagerConf conf);

    std::shared_ptr<WcomCoroutineController> getUploadCoroutineController();
    std::shared_ptr<WcomCoroutineController> getDownloadCoroutineController();

private:
    struct ControllerHolder {
        std::mutex mutex;
        int coroutinesLimit = 200;
        zdq::util::atomic_shared_ptr<WcomCoroutineController> controller;
    };

    WcomResourceManager() = default;
    static std::shared_ptr<WcomCoroutineController> getController(ControllerHolder& holder, const char* kind);

    ControllerHolder upload_;
    ControllerHolder download_;
};
