/*
 * Keeps create functions in a map by type name and builds a provider through the one its options'
 * type selects, giving null when the options, the type or the function is absent.
 */
#include "wirax-store/core/auth/WdoCloudAuthFactory.h"

void WdoCloudAuthFactory::registerCreateFunc(const std::string& typeName, CreateFunc function) {
    std::lock_guard<std::mutex> lock(_createMutex);
    _createFuncs[typeName] = std::move(function);
}

std::shared_ptr<WdoAuthCredentialsProvider> WdoCloudAuthFactory::create(
    std::shared_ptr<WdoHandleCtx> ctx, std::shared_ptr<WdoAuthCredentialsProviderOptions> options) {
    if (!options) {
        return nullptr;
    }
    CreateFunc function;
    {
        std::lock_guard<std::mutex> lock(_createMutex);
        auto it = _createFuncs.find(options->type());
        if (it == _createFuncs.end()) {
            return nullptr;
        }
        // Copied out so that the call below runs without the mutex and may itself use the factory.
        function = it->second;
    }
    return function ? function(std::move(ctx), std::move(options)) : nullptr;
}
