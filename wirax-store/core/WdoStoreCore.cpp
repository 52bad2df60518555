#include "wirax-store/core/WdoStoreCore.h"

#include "wirax-store/core/WdoMetricsService.h"
#include "wirax-store/core/WdoStoreService.h"
#include "wirax-store/core/auth/WdoCloudAuthService.h"
#include "wirax-store/core/http/WdoHttpClientService.h"
#include "wirax-store/core/memory/WdoIOBuffer.h"
#include "wirax-store/core/memory/WdoIOBufferService.h"

WdoStoreCore& WdoStoreCore::getInstance() {
    static WdoStoreCore core;
    return core;
}

std::shared_ptr<WdoCloudAuthService>& WdoStoreCore::getCloudAuthService() {
    if (!cloudAuthServiceReady_.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(cloudAuthServiceMutex);
        if (!cloudAuthService) {
            cloudAuthService = std::make_shared<WdoCloudAuthService>();
            cloudAuthServiceReady_.store(true, std::memory_order_release);
        }
    }
    return cloudAuthService;
}

std::shared_ptr<WdoMetricsService> WdoStoreCore::getMetricsService() {
    std::lock_guard<std::mutex> guard(metricsMutex);
    if (!metricsService) {
        metricsService = std::make_shared<WdoMetricsService>();
    }
    return metricsService;
}

std::shared_ptr<WdoHttpClientService> WdoStoreCore::getHttpClientService() {
    std::lock_guard<std::mutex> guard(httpClientServiceMutex_);
    if (!httpClientService_) {
        httpClientService_ = std::make_shared<WdoHttpClientService>(std::make_shared<WdoHttpClientRepository>());
    }
    return httpClientService_;
}

std::shared_ptr<WdoIOBufferService> WdoStoreCore::getIOBufferService() {
    std::lock_guard<std::mutex> guard(ioBufferServiceMutex_);
    if (!ioBufferService_) {
        ioBufferService_ = std::make_shared<WdoIOBufferService>();
    }
    return ioBufferService_;
}
