#pragma once

#include <cstdint>
#include <memory>
#include <string>

class WdcStoreConfig;

// What a block store is built from: where the blocks live and how to reach that object store.
struct WfsBackendConf {
    // "kvy://<bucket>/<data directory>"
    std::shared_ptr<std::string> backendUri;
    // Carried for the store context; the block store does not read it.
    int32_t maxConcurrency = 50;
    std::shared_ptr<WdcStoreConfig> objectStoreConfig;
};
