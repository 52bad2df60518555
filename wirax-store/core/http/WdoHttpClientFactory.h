#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

class WdoHandleCtx;
class WdoHttpClient;
class WdoHttpClientOptions;

// The creation functions of the HTTP client kinds, by options kind name.
class WdoHttpClientFactory {
public:
    using CreateFunc = std::function<std::shared_ptr<WdoHttpClient>(std::shared_ptr<WdoHandleCtx>,
                                                                    std::shared_ptr<WdoHttpClientOptions>)>;

    virtual ~WdoHttpClientFactory() = default;

    void registerCreateFunc(const std::string& kind, const CreateFunc& func);
    // A new client from the function of the options' kind (called outside the lock);
    // empty when none is registered.
    std::shared_ptr<WdoHttpClient> create(std::shared_ptr<WdoHandleCtx> ctx,
                                          std::shared_ptr<WdoHttpClientOptions> options);

private:
    std::unordered_map<std::string, CreateFunc> createFuncs_;
    std::mutex factoryMutex_;
};
