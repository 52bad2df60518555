#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wirax-store/core/WdoStoreFront.h"

class WdcIOContext;
class WdcStoreContext;
class WdcStoreHandleCtx;
class WdoHandleCtx;
class WdoStoreConfig;

// The object store of the store layer (store type "WdcStore"): one instance per identity,
// created and cached by the store repository. It owns its context and three operation
// tables (meta, IO, object), filled by create() before the store is published; afterwards
// every member function may be called from any thread without locks (WdoStoreFront).
// Unlike the file-system store it runs calls as coroutines (lazyPerform).
class WdcStoreSystem : public WdoStoreFront, public std::enable_shared_from_this<WdcStoreSystem> {
public:
    static constexpr const char* kStoreType = "WdcStore";

    WdcStoreSystem(std::shared_ptr<WdoStoreConfig> config, std::shared_ptr<std::string> uri);
    ~WdcStoreSystem() override;

    static std::string identify(const std::shared_ptr<WdoHandleCtx>& ctx,
                                const std::shared_ptr<WdoStoreConfig>& config);
    // A new initialised store, or empty with the context's failure copied onto ctx.
    static std::shared_ptr<WdoStore> create(std::shared_ptr<WdoHandleCtx> ctx, std::shared_ptr<WdoStoreConfig> config);

    void stop(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
    void destroy(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
    // A handle context of this store; io is kept only when it is an object stream's.
    std::shared_ptr<WdoStoreHandleCtx> createStoreHandleCtx(std::shared_ptr<WdoIOContext> io) override;

    std::shared_ptr<WdcStoreContext> getWdcStoreContext() const;

protected:
    bool acceptsTableKind(int kind) const override { return kind >= 1 && kind <= 3; }
    void makeTables() override;
    bool ownsHandle(const std::shared_ptr<WdoStoreHandleCtx>& ctx) const override;
    const char* frontName() const override { return "object store"; }
    bool isAsync() const override;
    bool runsCoroutines() const override { return true; }
};
