#pragma once

#include <atomic>
#include <memory>
#include <mutex>

class WdoStoreService;
class WdoCloudAuthService;
class WdoMetricsService;
class WdoHttpClientService;

// The process-wide store core: holds the store layer's shared services, each created on
// first use under its own mutex and kept until exit. Built on the first getInstance call
// (at the latest when the program registers its kinds, WdoBuiltinKinds).
class WdoStoreCore {
public:
    static WdoStoreCore& getInstance();

    WdoStoreCore(const WdoStoreCore&) = delete;
    WdoStoreCore& operator=(const WdoStoreCore&) = delete;

    std::shared_ptr<WdoStoreService> storeService;  // empty until WdoStoreService::getInstance fills it
    std::mutex storeServiceMutex;
    // Set after storeService is complete, so a reader that sees it also sees the service.
    std::atomic<bool> storeServiceReady{false};

    // The process-wide credential service, created on first use; its provider kinds are
    // entered by WdoBuiltinKinds.
    std::shared_ptr<WdoCloudAuthService>& getCloudAuthService();
    std::shared_ptr<WdoCloudAuthService> cloudAuthService;
    std::mutex cloudAuthServiceMutex;

    // The metrics front; created on first use. Tests may replace it under metricsMutex.
    std::shared_ptr<WdoMetricsService> getMetricsService();
    std::shared_ptr<WdoMetricsService> metricsService;
    std::mutex metricsMutex;

    // The HTTP client service with its client repository; created on first use.
    std::shared_ptr<WdoHttpClientService> getHttpClientService();

private:
    WdoStoreCore() = default;

    std::shared_ptr<WdoHttpClientService> httpClientService_;
    std::mutex httpClientServiceMutex_;
    std::atomic<bool> cloudAuthServiceReady_{false};
};
