#include "wirax-base/core/WcomResourceManager.h"

#include "wirax-base/core/Spd2GlogLogMessage.h"

WcomResourceManager& WcomResourceManager::Instance() {
    static WcomResourceManager manager;
    return manager;
}

void WcomResourceManager::init(WcomResourceManagerConf conf) {
    {
        std::lock_guard<std::mutex> lock(upload_.mutex);
        upload_.coroutinesLimit = conf.uploadCoroutinesLimit;
    }
    std::lock_guard<std::mutex> lock(download_.mutex);
    download_.coroutinesLimit = conf.downloadCoroutinesLimit;
}

std::shared_ptr<WcomCoroutineController> WcomResourceManager::getController(ControllerHolder& holder,
                                                                            const char* kind) {
    if (auto existing = holder.controller.load()) {
        return existing;
    }
    std::lock_guard<std::mutex> lock(holder.mutex);
    if (auto existing = holder.controller.load()) {
        return existing;
    }
    VLOG(99) << "Start " << kind << " coroutine controller, coroutines limit " << holder.coroutinesLimit;
    auto controller = std::make_shared<WcomCoroutineController>();
    controller->setLimit(holder.coroutinesLimit);
    holder.controller.store(controller);
    return controller;
}

std::shared_ptr<WcomCoroutineController> WcomResourceManager::getUploadCoroutineController() {
    return getController(upload_, "upload");
}

std::shared_ptr<WcomCoroutineController> WcomResourceManager::getDownloadCoroutineController() {
    return getController(download_, "download");
}
