#include "wirax-cloud/ccapi/common/WdcStoreSystem.h"

#include "wirax-cloud/ccapi/common/WdcIOContext.h"
#include "wirax-cloud/ccapi/common/WdcStoreContext.h"
#include "wirax-cloud/ccapi/io/WdcIOOperation.h"
#include "wirax-cloud/ccapi/meta/WdcMetaOperation.h"
#include "wirax-cloud/ccapi/object/WdcObjectOperation.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoStoreConfig.h"

WdcStoreSystem::WdcStoreSystem(std::shared_ptr<WdoStoreConfig> config, std::shared_ptr<std::string> uri)
    : WdoStoreFront(std::make_shared<WdcStoreContext>(std::move(config), std::move(uri))) {}

WdcStoreSystem::~WdcStoreSystem() = default;

std::string WdcStoreSystem::identify(const std::shared_ptr<WdoHandleCtx>& ctx,
                                     const std::shared_ptr<WdoStoreConfig>& config) {
    return WdoStoreFront::identify(ctx, config, kStoreType);
}

std::shared_ptr<WdoStore> WdcStoreSystem::create(std::shared_ptr<WdoHandleCtx> ctx,
                                                 std::shared_ptr<WdoStoreConfig> config) {
    return WdoStoreFront::create<WdcStoreSystem>(ctx, config);
}

void WdcStoreSystem::makeTables() {
    registerStoreOperation(std::make_shared<WdcObjectOperation>());
    registerStoreOperation(std::make_shared<WdcMetaOperation>());
    registerStoreOperation(std::make_shared<WdcIOOperation>());
}

bool WdcStoreSystem::ownsHandle(const std::shared_ptr<WdoStoreHandleCtx>& ctx) const {
    return std::dynamic_pointer_cast<WdcStoreHandleCtx>(ctx) != nullptr;
}

bool WdcStoreSystem::isAsync() const { return getWdcStoreContext()->isAsync(); }

void WdcStoreSystem::stop(std::shared_ptr<WdoStoreHandleCtx>) {}

void WdcStoreSystem::destroy(std::shared_ptr<WdoStoreHandleCtx>) {}

std::shared_ptr<WdcStoreContext> WdcStoreSystem::getWdcStoreContext() const {
    return std::static_pointer_cast<WdcStoreContext>(context());
}

std::shared_ptr<WdoStoreHandleCtx> WdcStoreSystem::createStoreHandleCtx(std::shared_ptr<WdoIOContext> io) {
    auto stream = std::dynamic_pointer_cast<WdcIOContext>(io);
    return std::make_shared<WdcStoreHandleCtx>(weak_from_this(), getWdcStoreContext(), std::move(stream));
}
