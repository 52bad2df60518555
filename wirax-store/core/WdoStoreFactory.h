#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

class WdoHandleCtx;
class WdoStore;
class WdoStoreConfig;

// The create functions of the store kinds, by configuration type.
class WdoStoreFactory {
public:
    using CreateFunc =
        std::function<std::shared_ptr<WdoStore>(std::shared_ptr<WdoHandleCtx>, std::shared_ptr<WdoStoreConfig>)>;

    WdoStoreFactory() = default;
    virtual ~WdoStoreFactory() = default;

    // Replaces an earlier function of the same type.
    void registerCreateFunc(const std::string& type, CreateFunc func);
    // Runs the function registered for config->type(); an empty result, with the context
    // untouched, when none is registered.
    std::shared_ptr<WdoStore> create(std::shared_ptr<WdoHandleCtx> ctx, std::shared_ptr<WdoStoreConfig> config);

private:
    std::unordered_map<std::string, CreateFunc> createFuncs_;
    std::mutex mutex_;
};
