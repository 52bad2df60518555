/*
 * Builds the object store, hands out its operation tables and runs calls against it. create()
 * makes the store, gives it a handle context and runs init, which fills the tables for object,
 * meta and IO calls and then starts the context. Only after that start has succeeded does the
 * store give out tables or report capabilities. perform and lazyPerform then run a call on the
 * caller's thread, in the background or as a coroutine. Handle contexts made here share the
 * store's context.
 */
#include "wirax-cloud/ccapi/common/WdcStoreSystem.h"

#include "wirax-cloud/ccapi/common/WdcIOContext.h"
#include "wirax-cloud/ccapi/common/WdcStoreContext.h"
#include "wirax-cloud/ccapi/io/WdcIOOperation.h"
#include "wirax-cloud/ccapi/meta/WdcMetaOperation.h"
#include "wirax-cloud/ccapi/object/WdcObjectOperation.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoOperationCall.h"
#include "wirax-store/core/WdoStoreConfig.h"

WdcStoreSystem::WdcStoreSystem(std::shared_ptr<WdoStoreConfig> config, std::shared_ptr<std::string> uri)
    : context_(std::make_shared<WdcStoreContext>(std::move(config), std::move(uri))) {}

WdcStoreSystem::~WdcStoreSystem() = default;

std::string WdcStoreSystem::identify(const std::shared_ptr<WdoHandleCtx>& ctx,
                                     const std::shared_ptr<WdoStoreConfig>& config) {
    // Configurations without a cache key share the bare marker as their identity; with the key
    // "abc" it becomes "TYPE:WdcStore.abc". A null configuration still returns the marker, so the
    // caller has to look at ctx to see the failure.
    std::string identity = std::string("TYPE:") + kStoreType;
    if (!config) {
        ctx->setError(WdoCode::InvalidArgument, "config is null");
        return identity;
    }
    auto cacheKey = config->getCacheKey();
    if (cacheKey && !cacheKey->empty()) {
        identity += "." + *cacheKey;
    }
    return identity;
}

std::shared_ptr<WdoStore> WdcStoreSystem::create(std::shared_ptr<WdoHandleCtx> ctx,
                                                 std::shared_ptr<WdoStoreConfig> config) {
    if (!config) {
        return nullptr;
    }
    // The store must be owned by a shared_ptr before its handle context is made:
    // createStoreHandleCtx uses weak_from_this, which yields an empty reference for an object
    // without such an owner.
    auto store = std::make_shared<WdcStoreSystem>(config, config->storeUri);
    auto handle = store->createStoreHandleCtx(nullptr);
    store->init(handle, config->loginUser);
    if (handle->isOk()) {
        return store;
    }
    // The failure sits on the local handle, which ends with this function, so its code and message
    // are copied to the caller's ctx.
    auto status = handle->getStatus();
    ctx->setError(status->code, status->message);
    return nullptr;
}

void WdcStoreSystem::init(std::shared_ptr<WdoStoreHandleCtx> ctx, std::shared_ptr<WdoLoginUser> user) {
    // The table vector has to exist before the first registration, which refuses everything while
    // operations_ is empty. Registered tables stay out of reach of getStoreOperation until
    // initialized_ is set at the end.
    operations_ = std::make_shared<OperationTable>(kOperationSlots);
    registerStoreOperation(std::make_shared<WdcObjectOperation>());
    registerStoreOperation(std::make_shared<WdcMetaOperation>());
    registerStoreOperation(std::make_shared<WdcIOOperation>());
    auto handle = std::dynamic_pointer_cast<WdcStoreHandleCtx>(ctx);
    if (!handle) {
        if (ctx) {
            ctx->setError(WdoCode::InvalidArgument, "object store needs its own handle context");
        }
        return;
    }
    context_->init(ctx, std::move(user));
    if (ctx->isOk()) {
        initialized_ = true;
    }
}

void WdcStoreSystem::stop(std::shared_ptr<WdoStoreHandleCtx>) {}

void WdcStoreSystem::destroy(std::shared_ptr<WdoStoreHandleCtx>) {}

bool WdcStoreSystem::registerStoreOperation(std::shared_ptr<WdoStoreOperation> operation) {
    if (!operation || !operations_) {
        return false;
    }
    const int type = operation->type;
    if (!checkStoreCap(static_cast<int16_t>(type))) {
        return false;
    }
    auto& slot = (*operations_)[static_cast<size_t>(type)];
    if (slot) {
        return false;
    }
    slot = std::move(operation);
    return true;
}

std::shared_ptr<WdoStoreOperation> WdcStoreSystem::getStoreOperation(int type) {
    // A type from outside is answered, never thrown at: no table for anything but 1 to 3.
    if (!initialized_ || !operations_ || type < 0 || type >= kOperationSlots) {
        return nullptr;
    }
    // Types 0 and 4 to 6 pass the range test above, but registration does not fill their slots, so
    // they come back empty.
    return (*operations_)[static_cast<size_t>(type)];
}

bool WdcStoreSystem::hasCapOf(std::shared_ptr<WdoStoreHandleCtx> ctx, int32_t capability,
                              std::shared_ptr<std::string> name) {
    // The bits above the low 16 name the operation type: 0x20005 gives group 2, the IO table. A
    // negative capability shifts to a negative group and is refused.
    const int32_t group = capability >> 16;
    if (group < 1 || group > 3 || !getStoreOperation(group)) {
        return false;
    }
    return context_->hasCapOf(std::move(ctx), capability, std::move(name));
}

void WdcStoreSystem::perform(std::shared_ptr<WdoStoreHandleCtx> ctx, std::shared_ptr<WdoOperationCall> call) {
    if (!call) {
        if (ctx) {
            ctx->setError(WdoCode::InvalidArgument, "call is null");
        }
        return;
    }
    if (call->hasCallback() || context_->isAsync()) {
        call->handleCtx = ctx;
        call->asyncExecute(ctx);
        // With async.enable alone the work moves to the background, but the caller still blocks
        // here until the call has ended.
        if (!call->hasCallback()) {
            call->wait(ctx);
        }
        return;
    }
    call->execute(ctx);
}

fluxcoro::coro::Lazy<void> WdcStoreSystem::lazyPerform(std::shared_ptr<WdoStoreHandleCtx> ctx,
                                                       std::shared_ptr<WdoOperationCall> call) {
    // The coroutine keeps its own references to both until it ends.
    if (!call) {
        if (ctx) {
            ctx->setError(WdoCode::InvalidArgument, "call is null");
        }
        co_return;
    }
    co_await call->lazyExecute(ctx);
}

std::shared_ptr<WdoStoreContext> WdcStoreSystem::getStoreContext() { return context_; }

std::shared_ptr<WdcStoreContext> WdcStoreSystem::getWdcStoreContext() const { return context_; }

std::shared_ptr<WdoStoreHandleCtx> WdcStoreSystem::createStoreHandleCtx(std::shared_ptr<WdoIOContext> io) {
    // A null io and one of another type both leave stream empty. The handle refers to the store
    // weakly and does not keep it alive, so a call has to lock that reference and handle the case
    // that the store is gone.
    auto stream = std::dynamic_pointer_cast<WdcIOContext>(io);
    return std::make_shared<WdcStoreHandleCtx>(weak_from_this(), context_, std::move(stream));
}
