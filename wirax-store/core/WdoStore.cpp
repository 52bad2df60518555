/*
 * Supplies the fallbacks a derived store inherits: lifecycle hooks do nothing, lookups answer
 * false or null, and both ways of running a call refuse it through the context.
 */
#include "wirax-store/core/WdoStore.h"

#include "wirax-store/core/WdoStoreHandleCtx.h"

void WdoStore::init(std::shared_ptr<WdoStoreHandleCtx>, std::shared_ptr<WdoLoginUser>) {}

void WdoStore::stop(std::shared_ptr<WdoStoreHandleCtx>) {}

void WdoStore::destroy(std::shared_ptr<WdoStoreHandleCtx>) {}

bool WdoStore::hasCapOf(std::shared_ptr<WdoStoreHandleCtx>, int32_t, std::shared_ptr<std::string>) { return false; }

void WdoStore::perform(std::shared_ptr<WdoStoreHandleCtx> ctx, std::shared_ptr<WdoOperationCall>) {
    // Without a context the refusal leaves no trace, as there is no other channel for it.
    if (ctx) {
        ctx->setError(WdoCode::NotSupported, "store not support perform");
    }
}

std::shared_ptr<WdoMetaOperation> WdoStore::getMetaOperation() { return nullptr; }

std::shared_ptr<WdoIOOperation> WdoStore::getIOOperation() { return nullptr; }

std::shared_ptr<WdoObjectOperation> WdoStore::getObjectOperation() { return nullptr; }

std::shared_ptr<WdoStoreContext> WdoStore::getStoreContext() { return nullptr; }

// The context starts with an empty weak store reference and a null second argument, so it is not
// tied to this store.
std::shared_ptr<WdoStoreHandleCtx> WdoStore::createStoreHandleCtx(std::shared_ptr<WdoIOContext> io) {
    return std::make_shared<WdoStoreHandleCtx>(std::weak_ptr<WdoStore>(), nullptr, std::move(io));
}

fluxcoro::coro::Lazy<void> WdoStore::lazyPerform(std::shared_ptr<WdoStoreHandleCtx> ctx,
                                                 std::shared_ptr<WdoOperationCall>) {
    if (ctx) {
        ctx->setError(WdoCode::NotSupported, "store not support lazyPerform");
    }
    // Makes this function a coroutine; without it nothing would produce the Lazy to return.
    co_return;
}
