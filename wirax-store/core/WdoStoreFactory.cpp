#include "wirax-store/core/WdoStoreFactory.h"

#include "wirax-store/core/WdoStoreConfig.h"

void WdoStoreFactory::registerCreateFunc(const std::string& type, CreateFunc func) {
    std::lock_guard<std::mutex> guard(mutex_);
    createFuncs_[type] = std::move(func);
}

std::shared_ptr<WdoStore> WdoStoreFactory::create(std::shared_ptr<WdoHandleCtx> ctx,
                                                  std::shared_ptr<WdoStoreConfig> config) {
    if (!config) {
        return nullptr;
    }
    CreateFunc func;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        const auto it = createFuncs_.find(config->type());
        if (it == createFuncs_.end()) {
            return nullptr;
        }
        func = it->second;
    }
    return func ? func(std::move(ctx), std::move(config)) : nullptr;
}
