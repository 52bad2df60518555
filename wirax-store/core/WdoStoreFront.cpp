#include "wirax-store/core/WdoStoreFront.h"

#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoIOOperation.h"
#include "wirax-store/core/WdoMetaOperation.h"
#include "wirax-store/core/WdoObjectOperation.h"
#include "wirax-store/core/WdoOperationCall.h"
#include "wirax-store/core/WdoStoreConfig.h"
#include "wirax-store/core/WdoStoreContext.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"

WdoStoreFront::WdoStoreFront(std::shared_ptr<WdoStoreContext> context) : context_(std::move(context)) {}

WdoStoreFront::~WdoStoreFront() = default;

std::string WdoStoreFront::identify(const std::shared_ptr<WdoHandleCtx>& ctx,
                                    const std::shared_ptr<WdoStoreConfig>& config, const char* storeType) {
    std::string identity = std::string("TYPE:") + storeType;
    if (!config) {
        ctx->setError(kInvalidArgumentCode, "config is null");
        return identity;
    }
    auto cacheKey = config->getCacheKey();
    if (cacheKey && !cacheKey->empty()) {
        identity += "." + *cacheKey;
    }
    identity += ";OPTIONS:";
    for (const auto& [name, value] : config->getAll()) {
        identity += std::to_string(name.size()) + ":" + name + std::to_string(value.size()) + ":" + value;
    }
    return identity;
}

std::shared_ptr<std::string> WdoStoreFront::storeUriOf(const WdoStoreConfig& config) { return config.storeUri; }

bool WdoStoreFront::initialised(const std::shared_ptr<WdoHandleCtx>& ctx, const std::shared_ptr<WdoStore>& store,
                                const std::shared_ptr<WdoStoreConfig>& config) {
    auto handle = store->createStoreHandleCtx(nullptr);
    store->init(handle, config->loginUser);
    if (handle->isOk()) {
        return true;
    }
    auto status = handle->getStatus();
    ctx->setError(status->code, status->message);
    return false;
}

void WdoStoreFront::init(std::shared_ptr<WdoStoreHandleCtx> ctx, std::shared_ptr<WdoLoginUser> user) {
    if (!tablesMade_) {
        tablesMade_ = true;
        makeTables();
    }
    if (!ownsHandle(ctx)) {
        if (ctx) {
            ctx->setError(kInvalidArgumentCode,
                          std::make_shared<std::string>(std::string(frontName()) + " needs its own handle context"));
        }
        return;
    }
    auto context = initContextOf(ctx);
    context->init(ctx, std::move(user));
    if (ctx->isOk()) {
        initialized_.store(true, std::memory_order_release);
    }
}

std::shared_ptr<WdoStoreContext> WdoStoreFront::initContextOf(const std::shared_ptr<WdoStoreHandleCtx>&) {
    return context_;
}

std::shared_ptr<WdoStoreContext> WdoStoreFront::capabilityContextOf(const std::shared_ptr<WdoStoreHandleCtx>&) {
    return context_;
}

bool WdoStoreFront::registerStoreOperation(std::shared_ptr<WdoStoreOperation> operation) {
    if (!operation || !acceptsTableKind(operation->type)) {
        return false;
    }
    auto enter = [&operation](auto& slot) {
        using Table = typename std::remove_reference_t<decltype(slot)>::element_type;
        auto table = std::dynamic_pointer_cast<Table>(operation);
        if (!table || slot) {
            return false;
        }
        slot = std::move(table);
        return true;
    };
    switch (operation->type) {
        case WdoStoreOperation::kMetaType:
            return enter(meta_);
        case WdoStoreOperation::kIOType:
            return enter(io_);
        case WdoStoreOperation::kObjectType:
            return enter(object_);
        default:
            return false;
    }
}

bool WdoStoreFront::hasTable(int kind) const {
    switch (kind) {
        case WdoStoreOperation::kMetaType:
            return meta_ != nullptr;
        case WdoStoreOperation::kIOType:
            return io_ != nullptr;
        case WdoStoreOperation::kObjectType:
            return object_ != nullptr;
        default:
            return false;
    }
}

std::shared_ptr<WdoMetaOperation> WdoStoreFront::getMetaOperation() { return isInitialized() ? meta_ : nullptr; }

std::shared_ptr<WdoIOOperation> WdoStoreFront::getIOOperation() { return isInitialized() ? io_ : nullptr; }

std::shared_ptr<WdoObjectOperation> WdoStoreFront::getObjectOperation() { return isInitialized() ? object_ : nullptr; }

bool WdoStoreFront::hasCapOf(std::shared_ptr<WdoStoreHandleCtx> ctx, int32_t capability,
                             std::shared_ptr<std::string> name) {
    const int kind = capability >> 16;
    if (!acceptsTableKind(kind) || !isInitialized() || !hasTable(kind)) {
        return false;
    }
    auto context = capabilityContextOf(ctx);
    return context && context->hasCapOf(std::move(ctx), capability, std::move(name));
}

void WdoStoreFront::perform(std::shared_ptr<WdoStoreHandleCtx> ctx, std::shared_ptr<WdoOperationCall> call) {
    if (!call) {
        if (ctx) {
            ctx->setError(kInvalidArgumentCode, "call is null");
        }
        return;
    }
    if (call->hasCallback() || isAsync()) {
        call->handleCtx = ctx;
        call->asyncExecute(ctx);
        if (!call->hasCallback()) {
            call->wait(ctx);
        }
        return;
    }
    call->execute(ctx);
}

fluxcoro::coro::Lazy<void> WdoStoreFront::lazyPerform(std::shared_ptr<WdoStoreHandleCtx> ctx,
                                                      std::shared_ptr<WdoOperationCall> call) {
    if (!runsCoroutines()) {
        return WdoStore::lazyPerform(std::move(ctx), std::move(call));
    }
    return runLazily(std::move(ctx), std::move(call));
}

fluxcoro::coro::Lazy<void> WdoStoreFront::runLazily(std::shared_ptr<WdoStoreHandleCtx> ctx,
                                                    std::shared_ptr<WdoOperationCall> call) {
    // The coroutine keeps its own references to both until it ends.
    if (!call) {
        if (ctx) {
            ctx->setError(kInvalidArgumentCode, "call is null");
        }
        co_return;
    }
    co_await call->lazyExecute(ctx);
}
