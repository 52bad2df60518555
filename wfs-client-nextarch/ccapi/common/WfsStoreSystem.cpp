#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"

#include "wfs-client-nextarch/ccapi/common/WfsIOContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/io/WfsIOOperation.h"
#include "wfs-client-nextarch/ccapi/meta/WfsMetaOperation.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoStoreConfig.h"

WfsStoreSystem::WfsStoreSystem(std::shared_ptr<WdoStoreConfig> config, std::shared_ptr<std::string> uri)
    : WdoStoreFront(std::make_shared<WfsStoreContext>(std::move(config), std::move(uri))) {}

WfsStoreSystem::~WfsStoreSystem() = default;

std::string WfsStoreSystem::identify(const std::shared_ptr<WdoHandleCtx>& ctx,
                                     const std::shared_ptr<WdoStoreConfig>& config) {
    return WdoStoreFront::identify(ctx, config, kStoreType);
}

std::shared_ptr<WdoStore> WfsStoreSystem::create(std::shared_ptr<WdoHandleCtx> ctx,
                                                 std::shared_ptr<WdoStoreConfig> config) {
    return WdoStoreFront::create<WfsStoreSystem>(ctx, config);
}

void WfsStoreSystem::makeTables() {
    registerStoreOperation(std::make_shared<WfsMetaOperation>());
    registerStoreOperation(std::make_shared<WfsIOOperation>());
}

bool WfsStoreSystem::ownsHandle(const std::shared_ptr<WdoStoreHandleCtx>& ctx) const {
    return std::dynamic_pointer_cast<WfsStoreHandleCtx>(ctx) != nullptr;
}

std::shared_ptr<WdoStoreContext> WfsStoreSystem::initContextOf(const std::shared_ptr<WdoStoreHandleCtx>& ctx) {
    auto handle = std::dynamic_pointer_cast<WfsStoreHandleCtx>(ctx);
    auto context = handle ? handle->getWfsStoreContext() : nullptr;
    return context ? context : getWfsStoreContext();
}

std::shared_ptr<WdoStoreContext> WfsStoreSystem::capabilityContextOf(const std::shared_ptr<WdoStoreHandleCtx>& ctx) {
    auto handle = std::dynamic_pointer_cast<WfsStoreHandleCtx>(ctx);
    return handle ? handle->getWfsStoreContext() : nullptr;
}

bool WfsStoreSystem::isAsync() const {
    auto context = getWfsStoreContext();
    return context && context->isAsync();
}

void WfsStoreSystem::stop(std::shared_ptr<WdoStoreHandleCtx>) {}

void WfsStoreSystem::destroy(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    if (auto context = getWfsStoreContext()) {
        context->destroy(std::move(ctx));
    }
}

std::shared_ptr<WfsStoreContext> WfsStoreSystem::getWfsStoreContext() const {
    return std::dynamic_pointer_cast<WfsStoreContext>(context());
}

std::shared_ptr<WdoStoreHandleCtx> WfsStoreSystem::createStoreHandleCtx(std::shared_ptr<WdoIOContext> io) {
    return createWfsStoreHandleCtx(std::dynamic_pointer_cast<WfsIOContext>(io));
}

std::shared_ptr<WfsStoreHandleCtx> WfsStoreSystem::createWfsStoreHandleCtx(std::shared_ptr<WfsIOContext> io) {
    return std::make_shared<WfsStoreHandleCtx>(weak_from_this(), getWfsStoreContext(), std::move(io));
}
