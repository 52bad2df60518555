#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"

#include "wfs-client-nextarch/ccapi/common/WfsIOContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/io/WfsIOOperation.h"
#include "wfs-client-nextarch/ccapi/meta/WfsMetaOperation.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoOperationCall.h"
#include "wirax-store/core/WdoStoreConfig.h"
#include "wirax-store/core/WdoStoreRepository.h"
#include "wirax-store/core/WdoStoreService.h"

WfsStoreSystem::WfsStoreSystem(std::shared_ptr<WdoStoreConfig> config, std::shared_ptr<std::string> uri)
    : context_(std::make_shared<WfsStoreContext>(std::move(config), std::move(uri))) {}

WfsStoreSystem::~WfsStoreSystem() = default;

std::string WfsStoreSystem::identify(const std::shared_ptr<WdoHandleCtx>& ctx,
                                     const std::shared_ptr<WdoStoreConfig>& config) {
    std::string key = std::string("TYPE:") + kStoreType;
    if (!config) {
        ctx->setError(WdoCode::InvalidArgument, "config is null");
        return key;
    }
    auto cacheKey = config->getCacheKey();
    if (cacheKey && !cacheKey->empty()) {
        key += "." + *cacheKey;
    }
    // The cache key holds a 64-bit hash of the options; the whole option set follows it, so
    // that two configurations share a store only when every key and value is equal. The
    // identity is never logged.
    key += ";OPTIONS:";
    for (const auto& [name, value] : config->getAll()) {
        key += std::to_string(name.size()) + ":" + name + std::to_string(value.size()) + ":" + value;
    }
    return key;
}

std::shared_ptr<WdoStore> WfsStoreSystem::create(std::shared_ptr<WdoHandleCtx> ctx,
                                                 std::shared_ptr<WdoStoreConfig> config) {
    if (!config) {
        return nullptr;
    }
    auto store = std::make_shared<WfsStoreSystem>(config, config->storeUri);
    auto handle = store->createStoreHandleCtx(nullptr);
    store->init(handle, config->loginUser);
    if (handle->isOk()) {
        return store;
    }
    auto status = handle->getStatus();
    ctx->setError(status->code, status->message);
    return nullptr;
}

void WfsStoreSystem::init(std::shared_ptr<WdoStoreHandleCtx> ctx, std::shared_ptr<WdoLoginUser> user) {
    // The tables are made once: a second init must not swap them under readers.
    if (!operations_) {
        auto table = std::make_shared<OperationTable>(kOperationSlots);
        operations_ = table;
        registerStoreOperation(std::make_shared<WfsMetaOperation>());
        registerStoreOperation(std::make_shared<WfsIOOperation>());
    }
    auto handle = std::dynamic_pointer_cast<WfsStoreHandleCtx>(ctx);
    if (!handle) {
        if (ctx) {
            ctx->setError(WdoCode::InvalidArgument, "file system store needs its own handle context");
        }
        return;
    }
    auto context = handle->getWfsStoreContext();
    if (!context) {
        context = getWfsStoreContext();
    }
    context->init(ctx, std::move(user));
    if (ctx->isOk() && !initialized_) {
        initialized_ = true;
    }
}

void WfsStoreSystem::stop(std::shared_ptr<WdoStoreHandleCtx>) {}

void WfsStoreSystem::destroy(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    if (context_) {
        context_->destroy(std::move(ctx));
    }
}

bool WfsStoreSystem::registerStoreOperation(std::shared_ptr<WdoStoreOperation> operation) {
    if (!operation || !operations_) {
        return false;
    }
    const int type = operation->type;
    if (type < 1 || type > 2) {
        return false;
    }
    auto& slot = (*operations_)[static_cast<size_t>(type)];
    if (slot) {
        return false;
    }
    slot = std::move(operation);
    return true;
}

std::shared_ptr<WdoStoreOperation> WfsStoreSystem::getStoreOperation(int type) {
    if (!initialized_ || !operations_ || type < 0 || type >= kOperationSlots) {
        return nullptr;
    }
    return (*operations_)[static_cast<size_t>(type)];
}

bool WfsStoreSystem::hasCapOf(std::shared_ptr<WdoStoreHandleCtx> ctx, int32_t capability,
                              std::shared_ptr<std::string> name) {
    const auto group = static_cast<int16_t>(static_cast<uint32_t>(capability) >> 16);
    if (!checkStoreCap(group) || !getStoreOperation(group)) {
        return false;
    }
    auto handle = std::dynamic_pointer_cast<WfsStoreHandleCtx>(ctx);
    auto context = handle ? handle->getWfsStoreContext() : nullptr;
    // Without a store context there is nothing that could vouch for the capability.
    if (!context) {
        return false;
    }
    return context->hasCapOf(ctx, capability, std::move(name));
}

void WfsStoreSystem::perform(std::shared_ptr<WdoStoreHandleCtx> ctx, std::shared_ptr<WdoOperationCall> call) {
    if (!call) {
        if (ctx) {
            ctx->setError(WdoCode::InvalidArgument, "call is null");
        }
        return;
    }
    auto context = getWfsStoreContext();
    if (call->hasCallback() || (context && context->isAsync())) {
        call->handleCtx = ctx;
        call->asyncExecute(ctx);
        // A caller of perform gets the call's outcome when perform returns; only a call with
        // a completion callback is left to run on its own.
        if (!call->hasCallback()) {
            call->wait(ctx);
        }
        return;
    }
    call->execute(ctx);
}

std::shared_ptr<WdoStoreContext> WfsStoreSystem::getStoreContext() {
    return std::dynamic_pointer_cast<WfsStoreContext>(context_);
}

std::shared_ptr<WfsStoreContext> WfsStoreSystem::getWfsStoreContext() const {
    return std::dynamic_pointer_cast<WfsStoreContext>(context_);
}

std::shared_ptr<WdoStoreHandleCtx> WfsStoreSystem::createStoreHandleCtx(std::shared_ptr<WdoIOContext> io) {
    return createWfsStoreHandleCtx(std::dynamic_pointer_cast<WfsIOContext>(io));
}

std::shared_ptr<WfsStoreHandleCtx> WfsStoreSystem::createWfsStoreHandleCtx(std::shared_ptr<WfsIOContext> io) {
    return std::make_shared<WfsStoreHandleCtx>(weak_from_this(), getWfsStoreContext(), std::move(io));
}
