#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wirax-store/core/WdoStoreFront.h"

class WdoHandleCtx;
class WdoStoreConfig;
class WfsIOContext;
class WfsStoreContext;
class WfsStoreHandleCtx;

// The file-system store: what the store repository makes for a configuration of type
// "WfsStore". It owns its context, hands out the meta and IO operation tables once it is
// initialised, makes the per-request handles, answers capability questions and performs
// calls, on the caller's thread or in the background (WdoStoreFront). Always owned by a
// shared pointer; after init the store is only read and serves any thread.
class WfsStoreSystem : public WdoStoreFront, public std::enable_shared_from_this<WfsStoreSystem> {
public:
    static constexpr const char* kStoreType = "WfsStore";

    WfsStoreSystem(std::shared_ptr<WdoStoreConfig> config, std::shared_ptr<std::string> uri);
    ~WfsStoreSystem() override;

    static std::string identify(const std::shared_ptr<WdoHandleCtx>& ctx,
                                const std::shared_ptr<WdoStoreConfig>& config);
    // A new store, initialised; empty with the failure on ctx.
    static std::shared_ptr<WdoStore> create(std::shared_ptr<WdoHandleCtx> ctx, std::shared_ptr<WdoStoreConfig> config);

    void stop(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
    void destroy(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
    std::shared_ptr<WdoStoreHandleCtx> createStoreHandleCtx(std::shared_ptr<WdoIOContext> io) override;

    std::shared_ptr<WfsStoreContext> getWfsStoreContext() const;
    std::shared_ptr<WfsStoreHandleCtx> createWfsStoreHandleCtx(std::shared_ptr<WfsIOContext> io);

protected:
    bool acceptsTableKind(int kind) const override { return kind == 1 || kind == 2; }
    void makeTables() override;
    bool ownsHandle(const std::shared_ptr<WdoStoreHandleCtx>& ctx) const override;
    const char* frontName() const override { return "file system store"; }
    // A handle's own context, else the store's.
    std::shared_ptr<WdoStoreContext> initContextOf(const std::shared_ptr<WdoStoreHandleCtx>& ctx) override;
    // Only the handle's own context: without one nothing could vouch for a capability.
    std::shared_ptr<WdoStoreContext> capabilityContextOf(const std::shared_ptr<WdoStoreHandleCtx>& ctx) override;
    bool isAsync() const override;
};
