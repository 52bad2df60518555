#include "wirax-store/core/memory/WdoIOBufferService.h"

#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoOptions.h"
#include "wirax-store/core/memory/WdoIOBuffer.h"

std::shared_ptr<WdoIOBuffer> WdoIOBufferService::acquire(std::shared_ptr<WdoHandleCtx>& ctx, int64_t size,
                                                         const std::shared_ptr<WdoOptions>& options) {
    if (size < 0 || size > capacity_) {
        ctx->setError(WdoCode::MemoryNotEnough, "memory not enough for acquire");
        return nullptr;
    }
    const int32_t state = options ? options->getInt32(WDO_IO_BUFFER_INIT_STATE, 0) : 0;
    return std::make_shared<WdoIOBuffer>(size, state, options);
}

void WdoIOBufferService::updateState(std::shared_ptr<WdoHandleCtx>&, const std::shared_ptr<WdoIOBuffer>& buffer,
                                     int32_t state, const std::shared_ptr<WdoOptions>&) {
    if (buffer) {
        buffer->setState(state);
    }
}

bool WdoIOBufferService::evict(std::shared_ptr<WdoHandleCtx>& ctx, const std::shared_ptr<WdoIOBuffer>& buffer) {
    return buffer && buffer->spillToLocal(ctx);
}
