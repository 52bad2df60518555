#include "wirax-store/core/io/WcomRangeSource.h"

fluxcoro::coro::Lazy<int64_t> WcomRangeSource::asyncFillRange(std::shared_ptr<WdoHandleCtx> ctx, int64_t offset,
                                                              int64_t length, char* buffer) {
    co_return fillRange(ctx, offset, length, buffer);
}
