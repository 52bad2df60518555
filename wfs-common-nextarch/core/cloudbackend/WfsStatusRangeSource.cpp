/*
 * Adapts a range read that answers with a WfsStatus to the range source interface, which reports a
 * byte count and a context error. readFully makes a private context, runs the reader with it, and
 * turns the outcome back into a status. The fill leaves the original status in that context on the
 * way.
 */
#include "wfs-common-nextarch/core/cloudbackend/WfsStatusRangeSource.h"

#include "coroutine/fluxcoro/SyncAwait.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/io/WcomPositionedReader.h"

namespace wfs_status_range {

// One read's context: a failure of the range read keeps its file-system status here, so
// the caller gets it unchanged; the reader's own refusals have none.
class StatusReadCtx : public WdoHandleCtx {
public:
    std::shared_ptr<WfsStatus> failure;
};

}  // namespace wfs_status_range

using wfs_status_range::StatusReadCtx;

int64_t WfsStatusRangeSource::fillRange(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length,
                                        char* buffer) {
    return fluxcoro::coro::syncAwait(asyncFillRange(ctx, offset, length, buffer));
}

// A success reports the full `length`, and a failure reports 0 with the error set on `ctx`. A
// context of another kind gets the message under the IOError code but not the status itself.
fluxcoro::coro::Lazy<int64_t> WfsStatusRangeSource::asyncFillRange(std::shared_ptr<WdoHandleCtx> ctx, int64_t offset,
                                                                   int64_t length, char* buffer) {
    auto status = co_await inside_(buffer, offset, length);
    if (status && status->ok()) {
        co_return length;
    }
    if (!status) {
        status = WfsStatus::IOError("range read gave no status");
    }
    if (auto own = std::dynamic_pointer_cast<StatusReadCtx>(ctx)) {
        own->failure = status;
    }
    ctx->setError(WdoCode::IOError, std::make_shared<std::string>(status->getMessage()));
    co_return 0;
}

int64_t WfsStatusRangeSource::length(std::shared_ptr<WdoHandleCtx>& /*ctx*/) { return total_; }

fluxcoro::coro::Lazy<std::shared_ptr<WfsStatus>> WfsStatusRangeSource::readFully(
    WcomPositionedReader& reader, int64_t offset, int64_t length, char* buffer,
    std::function<std::shared_ptr<WfsStatus>()> refusal) {
    auto ctx = std::make_shared<StatusReadCtx>();
    co_await reader.asyncReadFully(ctx, offset, length, buffer);
    if (ctx->isOk()) {
        co_return WfsStatus::OK();
    }
    // A kept status means the range read ran and failed. Without one the reader refused the range
    // itself, so `refusal` is called here and on no other path.
    if (ctx->failure) {
        co_return ctx->failure;
    }
    co_return refusal();
}
