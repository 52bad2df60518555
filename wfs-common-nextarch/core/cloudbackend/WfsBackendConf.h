#pragma once

#include <cstdint>
#include <memory>
#include <string>

class WdoStoreConfig;

// What a block store is built from: where the blocks live and how to reach that object store.
struct WfsBackendConf {
    std::shared_ptr<std::string> backendUri;
    int32_t maxConcurrency = 50;
    std::shared_ptr<WdoStoreConfig> objectStoreConfig;
};
