#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

class WdoHandleCtx;

// The create functions of the kinds of one product (store, HTTP client, credential
// provider), by the kind name that the options' type() answers.
template <typename Options, typename Product>
class WdoKeyedFactory {
public:
    using CreateFunc = std::function<std::shared_ptr<Product>(std::shared_ptr<WdoHandleCtx>, std::shared_ptr<Options>)>;

    virtual ~WdoKeyedFactory() = default;

    // Replaces an earlier function of the same kind.
    void registerCreateFunc(const std::string& kind, CreateFunc func) {
        std::lock_guard<std::mutex> guard(mutex_);
        createFuncs_[kind] = std::move(func);
    }

    // Runs the function of the options' kind outside the lock. Empty, with the context
    // untouched, when the options are absent or the kind has no function.
    std::shared_ptr<Product> create(std::shared_ptr<WdoHandleCtx> ctx, std::shared_ptr<Options> options) {
        if (!options) {
            return nullptr;
        }
        CreateFunc func;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            const auto it = createFuncs_.find(options->type());
            if (it == createFuncs_.end()) {
                return nullptr;
            }
            func = it->second;
        }
        return func ? func(std::move(ctx), std::move(options)) : nullptr;
    }

private:
    std::unordered_map<std::string, CreateFunc> createFuncs_;
    std::mutex mutex_;
};
