#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "coroutine/fluxcoro/Lazy.h"

class WdoIOContext;
class WdoIOOperation;
class WdoLoginUser;
class WdoMetaOperation;
class WdoObjectOperation;
class WdoOperationCall;
class WdoStoreContext;
class WdoStoreHandleCtx;

// A store: one backend instance built from a store configuration by the create function
// its kind registered with the store repository. The store fronts derive from it and
// override what they offer; the base offers nothing (no tables, no capabilities, calls
// refused with 4001).
class WdoStore {
public:
    virtual ~WdoStore() = default;

    virtual void init(std::shared_ptr<WdoStoreHandleCtx> ctx, std::shared_ptr<WdoLoginUser> user);
    virtual void stop(std::shared_ptr<WdoStoreHandleCtx> ctx);
    virtual void destroy(std::shared_ptr<WdoStoreHandleCtx> ctx);
    virtual bool hasCapOf(std::shared_ptr<WdoStoreHandleCtx> ctx, int32_t capability,
                          std::shared_ptr<std::string> name);
    // Runs the call; the outcome is the context's status and the call's result.
    virtual void perform(std::shared_ptr<WdoStoreHandleCtx> ctx, std::shared_ptr<WdoOperationCall> call);
    // A store that cannot run calls as coroutines answers 4001 "store not support
    // lazyPerform" when the task runs; the call is not run.
    virtual fluxcoro::coro::Lazy<void> lazyPerform(std::shared_ptr<WdoStoreHandleCtx> ctx,
                                                   std::shared_ptr<WdoOperationCall> call);
    // The store's operation tables, one accessor per kind; empty when the store has no
    // table of that kind or is not initialised.
    virtual std::shared_ptr<WdoMetaOperation> getMetaOperation();
    virtual std::shared_ptr<WdoIOOperation> getIOOperation();
    virtual std::shared_ptr<WdoObjectOperation> getObjectOperation();
    virtual std::shared_ptr<WdoStoreContext> getStoreContext();
    virtual std::shared_ptr<WdoStoreHandleCtx> createStoreHandleCtx(std::shared_ptr<WdoIOContext> io);
};
