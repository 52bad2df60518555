#include "wirax-store/core/WdoStoreOperation.h"

#include <string>

#include "wirax-store/core/WdoStoreHandleCtx.h"

void WdoStoreOperation::refuse(const std::shared_ptr<WdoStoreHandleCtx>& ctx, std::string_view words) {
    if (!ctx) {
        return;
    }
    std::string message("current store not support ");
    message.append(words).append(" yet.");
    ctx->setError(WdoCode::NotSupported, message.c_str());
}
