#pragma once

#include <memory>

#include "wirax-store/core/WdoHandleCtx.h"

class WdoIOContext;
class WdoStore;
class WdoStoreContext;

// The handle context of one store request: its status, the store that made it (held
// weakly, so a request never keeps a store alive), the store's context and, for a request
// on an open stream, that stream's IO context. One request at a time uses it.
class WdoStoreHandleCtx : public WdoHandleCtx {
public:
    WdoStoreHandleCtx() = default;
    WdoStoreHandleCtx(std::weak_ptr<WdoStore> store, std::shared_ptr<WdoStoreContext> storeContext,
                      std::shared_ptr<WdoIOContext> ioContext = nullptr)
        : store(std::move(store)), storeContext(std::move(storeContext)), ioContext(std::move(ioContext)) {}

protected:
    WdoStoreHandleCtx(std::shared_ptr<WdoStatus> initial, std::weak_ptr<WdoStore> store,
                      std::shared_ptr<WdoStoreContext> storeContext, std::shared_ptr<WdoIOContext> ioContext)
        : WdoHandleCtx(std::move(initial)),
          store(std::move(store)),
          storeContext(std::move(storeContext)),
          ioContext(std::move(ioContext)) {}

public:
    std::weak_ptr<WdoStore> store;
    std::shared_ptr<WdoStoreContext> storeContext;
    std::shared_ptr<WdoIOContext> ioContext;
};
