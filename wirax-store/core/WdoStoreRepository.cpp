#include "wirax-store/core/WdoStoreRepository.h"

#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoStatus.h"
#include "wirax-store/core/WdoStore.h"
#include "wirax-store/core/WdoStoreConfig.h"

std::shared_ptr<WdoStore> WdoStoreRepository::getStore(std::shared_ptr<WdoHandleCtx> ctx,
                                                       std::shared_ptr<WdoStoreConfig> config) {
    if (!ctx) {
        ctx = std::make_shared<WdoHandleCtx>();
    }
    // An error already on the context stays: it is neither cleared nor overwritten, and a
    // status handed out earlier keeps its outcome.
    if (!ctx->isOk()) {
        return nullptr;
    }
    if (!config) {
        ctx->setError(WdoCode::InvalidArgument, "config is null");
        return nullptr;
    }
    Creation creation;
    creation.nullText = "store is null";
    return getOrCreate(ctx, config, creation);
}
