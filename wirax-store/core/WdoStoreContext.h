#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "wirax-store/core/WdoStoreCapSet.h"

class WdoLoginUser;
class WdoPath;
class WdoStoreConfig;
class WdoStoreHandleCtx;

// The long-lived context of one store: its configuration, the URI text it serves, the
// parsed URI and its capability set. The store fronts derive from it: their init parses
// the URI with their own path class and fills the capability set; afterwards the fields
// are only read, from any thread. The derived contexts and the stores read the fields
// directly.
class WdoStoreContext {
public:
    WdoStoreContext(std::shared_ptr<WdoStoreConfig> config, std::shared_ptr<std::string> uri);
    virtual ~WdoStoreContext() = default;

    WdoStoreContext(const WdoStoreContext&) = delete;
    WdoStoreContext& operator=(const WdoStoreContext&) = delete;

    virtual void init(std::shared_ptr<WdoStoreHandleCtx> ctx, std::shared_ptr<WdoLoginUser> user) = 0;
    virtual bool hasCapOf(std::shared_ptr<WdoStoreHandleCtx> ctx, int capability,
                          std::shared_ptr<std::string> name) = 0;
    virtual void destroy(std::shared_ptr<WdoStoreHandleCtx> ctx) = 0;
    virtual std::shared_ptr<WdoPath> resolveUri(std::shared_ptr<WdoStoreHandleCtx> ctx,
                                                std::shared_ptr<std::string> uri) = 0;

    // Set by the derived init that succeeded. A later init fails with the front's "already
    // connected" error and changes nothing: the operation calls read the fields without
    // locks from other threads.
    bool isConnected() const { return connected_.load(std::memory_order_acquire); }

    std::shared_ptr<WdoStoreCapSet> capabilities;
    std::shared_ptr<WdoPath> uri;  // empty until the derived init parses uriText
    std::shared_ptr<WdoStoreConfig> config;
    std::shared_ptr<std::string> uriText;

protected:
    void markConnected() { connected_.store(true, std::memory_order_release); }

private:
    std::atomic<bool> connected_{false};
};
