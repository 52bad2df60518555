#include "wirax-store/core/WdoStoreService.h"

#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/WdoStoreRepository.h"

std::shared_ptr<WdoStoreService>& WdoStoreService::getInstance() {
    WdoStoreCore& core = WdoStoreCore::getInstance();
    if (!core.storeServiceReady.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> guard(core.storeServiceMutex);
        if (!core.storeService) {
            core.storeService = std::make_shared<WdoStoreService>(std::make_shared<WdoStoreRepository>());
            core.storeServiceReady.store(true, std::memory_order_release);
        }
    }
    return core.storeService;
}
