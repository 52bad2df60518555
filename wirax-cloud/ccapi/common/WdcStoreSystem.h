#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "wirax-store/core/WdoStore.h"

class WdcIOContext;
class WdcStoreContext;
class WdcStoreHandleCtx;
class WdoHandleCtx;
class WdoStoreConfig;

// The object store of the store layer (store type "WdcStore"): one instance per identity
// (type marker plus the configuration's cache key), created and cached by the store
// repository. It owns its context and three operation tables (1 meta, 2 IO, 3 object),
// both filled by create() before the store is published; afterwards every member
// function may be called from any thread without locks.
class WdcStoreSystem : public WdoStore, public std::enable_shared_from_this<WdcStoreSystem> {
public:
    static constexpr const char* kStoreType = "WdcStore";
    static constexpr int kOperationSlots = 7;

    WdcStoreSystem(std::shared_ptr<WdoStoreConfig> config, std::shared_ptr<std::string> uri);
    ~WdcStoreSystem() override;

    // "TYPE:WdcStore" [ "." cache key ]; 4120 "config is null" without a configuration.
    static std::string identify(const std::shared_ptr<WdoHandleCtx>& ctx,
                                const std::shared_ptr<WdoStoreConfig>& config);
    // A new initialised store, or empty with the context's failure copied onto ctx.
    static std::shared_ptr<WdoStore> create(std::shared_ptr<WdoHandleCtx> ctx, std::shared_ptr<WdoStoreConfig> config);

    void init(std::shared_ptr<WdoStoreHandleCtx> ctx, std::shared_ptr<WdoLoginUser> user) override;
    void stop(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
    void destroy(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
    bool hasCapOf(std::shared_ptr<WdoStoreHandleCtx> ctx, int32_t capability,
                  std::shared_ptr<std::string> name) override;
    // Runs the call to its end for the caller: on the caller's thread, or, with a
    // completion callback or "async.enable", in the background and then waited for. Only
    // a call with a completion callback is left to finish on its own.
    void perform(std::shared_ptr<WdoStoreHandleCtx> ctx, std::shared_ptr<WdoOperationCall> call) override;
    fluxcoro::coro::Lazy<void> lazyPerform(std::shared_ptr<WdoStoreHandleCtx> ctx,
                                           std::shared_ptr<WdoOperationCall> call) override;
    // The table of a type, or empty: before init, and for any type but 1, 2 and 3.
    std::shared_ptr<WdoStoreOperation> getStoreOperation(int type) override;
    std::shared_ptr<WdoStoreContext> getStoreContext() override;
    // A handle context of this store; io is kept only when it is an object stream's.
    std::shared_ptr<WdoStoreHandleCtx> createStoreHandleCtx(std::shared_ptr<WdoIOContext> io) override;

    // Puts a table into the slot of its type (1 to 3) unless the slot is taken.
    bool registerStoreOperation(std::shared_ptr<WdoStoreOperation> operation);
    static bool checkStoreCap(int16_t group) { return group >= 1 && group <= 3; }
    std::shared_ptr<WdcStoreContext> getWdcStoreContext() const;
    bool isInitialized() const { return initialized_; }

private:
    using OperationTable = std::vector<std::shared_ptr<WdoStoreOperation>>;

    std::shared_ptr<OperationTable> operations_;
    std::shared_ptr<WdcStoreContext> context_;
    bool initialized_ = false;
};
