#include "wirax-store/core/WdoStoreCore.h"

#include "wirax-store/core/WdoStoreService.h"
#include "wirax-store/core/auth/WdoCloudAuthService.h"

WdoStoreCore& WdoStoreCore::getInstance() {
    static WdoStoreCore core;
    return core;
}

std::shared_ptr<WdoCloudAuthService>& WdoStoreCore::getCloudAuthService() {
    if (!cloudAuthServiceReady_.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(cloudAuthServiceMutex);
        if (!cloudAuthService) {
            auto service = std::make_shared<WdoCloudAuthService>();
            service->registerBuiltinProviders();
            cloudAuthService = service;
            cloudAuthServiceReady_.store(true, std::memory_order_release);
        }
    }
    return cloudAuthService;
}
