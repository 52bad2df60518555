#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "wirax-store/core/WdoStatus.h"
#include "wirax-store/core/WdoStore.h"

class WdoHandleCtx;
class WdoStoreConfig;
class WfsIOContext;
class WfsStoreContext;
class WfsStoreHandleCtx;

// The file-system store: what the store repository makes for a configuration of type
// "WfsStore". It owns its context, hands out the meta (type 1) and IO (type 2) operation
// tables once it is initialised, makes the per-request handles, answers capability
// questions and performs calls, on the caller's thread or in the background. Always owned
// by a shared pointer; after init the store is only read and serves any thread.
class WfsStoreSystem : public WdoStore, public std::enable_shared_from_this<WfsStoreSystem> {
public:
    static constexpr const char* kStoreType = "WfsStore";
    static constexpr int kOperationSlots = 7;

    WfsStoreSystem(std::shared_ptr<WdoStoreConfig> config, std::shared_ptr<std::string> uri);
    ~WfsStoreSystem() override;

    // "TYPE:WfsStore" and, when the configuration has one, "." and its cache key.
    static std::string identify(const std::shared_ptr<WdoHandleCtx>& ctx,
                                const std::shared_ptr<WdoStoreConfig>& config);
    // A new store, initialised; empty with the failure on ctx.
    static std::shared_ptr<WdoStore> create(std::shared_ptr<WdoHandleCtx> ctx, std::shared_ptr<WdoStoreConfig> config);

    void init(std::shared_ptr<WdoStoreHandleCtx> ctx, std::shared_ptr<WdoLoginUser> user) override;
    void stop(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
    void destroy(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
    bool hasCapOf(std::shared_ptr<WdoStoreHandleCtx> ctx, int32_t capability,
                  std::shared_ptr<std::string> name) override;
    void perform(std::shared_ptr<WdoStoreHandleCtx> ctx, std::shared_ptr<WdoOperationCall> call) override;
    // Empty for an uninitialised store and for a type without a table (any type outside
    // 0 to 6 included).
    std::shared_ptr<WdoStoreOperation> getStoreOperation(int type) override;
    std::shared_ptr<WdoStoreContext> getStoreContext() override;
    std::shared_ptr<WdoStoreHandleCtx> createStoreHandleCtx(std::shared_ptr<WdoIOContext> io) override;

    std::shared_ptr<WfsStoreContext> getWfsStoreContext() const;
    std::shared_ptr<WfsStoreHandleCtx> createWfsStoreHandleCtx(std::shared_ptr<WfsIOContext> io);
    bool registerStoreOperation(std::shared_ptr<WdoStoreOperation> operation);
    static bool checkStoreCap(int16_t type) { return type == 1 || type == 2; }
    bool isInitialized() const { return initialized_; }

private:
    using OperationTable = std::vector<std::shared_ptr<WdoStoreOperation>>;

    std::shared_ptr<OperationTable> operations_;
    std::shared_ptr<WdoStoreContext> context_;
    bool initialized_ = false;
};
