/*
 * Looks up a creation function by the options' type() under a mutex, then runs it.
 */
#include "wirax-store/core/http/WdoHttpClientFactory.h"

#include "wirax-store/core/http/WdoHttpClientOptions.h"

void WdoHttpClientFactory::registerCreateFunc(const std::string& kind, const CreateFunc& func) {
    std::lock_guard<std::mutex> guard(factoryMutex_);
    createFuncs_[kind] = func;
}

std::shared_ptr<WdoHttpClient> WdoHttpClientFactory::create(std::shared_ptr<WdoHandleCtx> ctx,
                                                            std::shared_ptr<WdoHttpClientOptions> options) {
    const std::string kind = options->type();
    CreateFunc func;
    {
        std::lock_guard<std::mutex> guard(factoryMutex_);
        auto it = createFuncs_.find(kind);
        if (it == createFuncs_.end()) {
            // An unregistered kind adds no error to ctx.
            return nullptr;
        }
        // Copied so that it runs after the lock is released, and a slow creation blocks no other
        // caller.
        func = it->second;
    }
    return func(std::move(ctx), std::move(options));
}
