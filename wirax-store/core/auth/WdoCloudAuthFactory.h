#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/auth/WdoAuthCredentialsProvider.h"
#include "wirax-store/core/auth/WdoAuthCredentialsProviderOptions.h"

// The create functions of the provider kinds, by kind name.
class WdoCloudAuthFactory {
public:
    using CreateFunc = std::function<std::shared_ptr<WdoAuthCredentialsProvider>(
        std::shared_ptr<WdoHandleCtx>, std::shared_ptr<WdoAuthCredentialsProviderOptions>)>;

    virtual ~WdoCloudAuthFactory() = default;

    void registerCreateFunc(const std::string& typeName, CreateFunc function);
    // The registered function's provider for the options' type(); null when none is registered.
    std::shared_ptr<WdoAuthCredentialsProvider> create(std::shared_ptr<WdoHandleCtx> ctx,
                                                       std::shared_ptr<WdoAuthCredentialsProviderOptions> options);

private:
    std::unordered_map<std::string, CreateFunc> _createFuncs;
    std::mutex _createMutex;
};
