#include "wirax-cloud/core/io/WdcReaderContext.h"

#include <cstring>

#include "coroutine/fluxcoro/SyncAwait.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/WdcUrl.h"
#include "wirax-cloud/core/object/call/WdcGetObjectInnerCall.h"
#include "wirax-cloud/core/object/response/WdcGetObjectInnerResponse.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoMetricsService.h"
#include "wirax-store/core/WdoOptions.h"
#include "wirax-store/core/WdoPreadRange.h"
#include "wirax-store/core/WdoStatus.h"
#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/memory/WdoIOBuffer.h"
#include "wirax-store/core/memory/WdoIOBufferService.h"
#include "wirax-store/core/memory/WdoPage.h"
#include "wirax-store/core/metrics/WdoMetricCatalogue.h"

namespace {

using RangeList = std::vector<std::shared_ptr<WdoPreadRange>>;

// The call's failure, or a body of another length than asked, into ctx.
void takeOutcome(std::shared_ptr<WdoHandleCtx>& ctx, std::shared_ptr<WdcStoreHandleCtx>& callCtx,
                 const WdcGetObjectInnerCall& call, int64_t length) {
    if (!callCtx->isOk()) {
        ctx->setError(callCtx->getStatus()->code, callCtx->getErrMsg());
        return;
    }
    auto response = call.getResponse();
    const int64_t got = response ? static_cast<int64_t>(response->getObjectDataView().size()) : -1;
    if (got != length) {
        ctx->setError(
            WdoCode::HttpBodySizeMismatch,
            ("ranged read got " + std::to_string(got) + " bytes, expected " + std::to_string(length)).c_str());
    }
}

}  // namespace

WdcReaderInnerStream::WdcReaderInnerStream(const std::shared_ptr<std::string>& path,
                                           std::shared_ptr<WdcObjectHttpOptions> options,
                                           std::shared_ptr<std::string> uuid)
    : options_(std::move(options)), uuid_(std::move(uuid)) {
    auto url = std::make_shared<WdcUrl>(path ? path : std::make_shared<std::string>());
    auto parseCtx = std::make_shared<WdcStoreHandleCtx>();
    url->init(parseCtx);
    if (!parseCtx->isOk() || !url->bucket || url->bucket->empty() || !url->objectPath || url->objectPath->empty()) {
        // The parse error already masks the user info of the path.
        auto message = parseCtx->getErrMsg();
        parseError_ =
            std::make_shared<std::string>(message && !message->empty() ? *message : "no bucket or key in the path");
        return;
    }
    bucket_ = url->bucket;
    key_ = url->objectPath;
}

bool WdcReaderInnerStream::parsed(std::shared_ptr<WdoHandleCtx>& ctx) const {
    if (!parseError_) return true;
    ctx->setError(WdoCode::InvalidPath, parseError_);
    return false;
}

void WdcReaderInnerStream::countRequest(int64_t length) const {
    auto metrics = WdoStoreCore::getInstance().getMetricsService();
    if (metrics && uuid_) {
        metrics->countStreamRead(*uuid_, length);
    }
}

void WdcReaderInnerStream::readFullyInternal(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, char* buffer,
                                             int64_t length) {
    if (!parsed(ctx)) return;
    WdcGetObjectInnerCall call(options_);
    call.setBucket(bucket_);
    call.setObject(key_);
    call.setOffset(offset, length);
    call.setRespBodyView(buffer, static_cast<size_t>(length));
    auto callCtx = std::make_shared<WdcStoreHandleCtx>();
    call.execute(callCtx);
    countRequest(length);
    takeOutcome(ctx, callCtx, call, length);
}

fluxcoro::coro::Lazy<void> WdcReaderInnerStream::lazyReadFully(std::shared_ptr<WdoHandleCtx> ctx, int64_t offset,
                                                               char* buffer, int64_t length) {
    if (!parsed(ctx)) co_return;
    WdcGetObjectInnerCall call(options_);
    call.setBucket(bucket_);
    call.setObject(key_);
    call.setOffset(offset, length);
    call.setRespBodyView(buffer, static_cast<size_t>(length));
    auto callCtx = std::make_shared<WdcStoreHandleCtx>();
    co_await call.lazyExecute(callCtx);
    countRequest(length);
    takeOutcome(ctx, callCtx, call, length);
}

fluxcoro::coro::Lazy<void> WdcReaderInnerStream::lazyReadSpan(std::shared_ptr<WdoHandleCtx> ctx, int64_t offset,
                                                              int64_t length, std::shared_ptr<RangeList> ranges) {
    if (offset < 0 || length < 0 || offset > INT64_MAX - length) {
        ctx->setError(WdoCode::InvalidArgument, "invalid span of a vectored read");
        co_return;
    }
    // A range outside the span would be filled with bytes of another offset: refuse the group.
    for (const auto& range : ranges ? *ranges : RangeList{}) {
        if (!range || range->length < 0 || (range->length > 0 && !range->buffer) || range->offset < offset ||
            range->offset - offset > length - range->length) {
            ctx->setError(WdoCode::InvalidArgument, "vectored read range outside its span");
            co_return;
        }
    }
    if (!parsed(ctx)) co_return;
    auto options = std::make_shared<WdoOptions>();
    options->setInt32(WDO_IO_BUFFER_INIT_STATE, WdoPage::READING);
    auto page = WdoStoreCore::getInstance().getIOBufferService()->acquire(ctx, length, options);
    if (!ctx->isOk() || !page) co_return;
    auto data = page->getPageData(ctx);
    if (!ctx->isOk() || !data) co_return;
    if (static_cast<uint64_t>(data->size()) < static_cast<uint64_t>(length)) {
        LOG(WARNING) << "buffer length is " << data->size() << " expected " << length;
        ctx->setError(WdoCode::IOError, ("WdcReaderInnerStream: alloc buffer length is " +
                                         std::to_string(data->size()) + " expected " + std::to_string(length))
                                            .c_str());
        co_return;
    }
    co_await lazyReadFully(ctx, offset, data->data(), length);
    if (!ctx->isOk()) co_return;
    for (const auto& range : ranges ? *ranges : RangeList{}) {
        if (range->length > 0) {
            std::memcpy(range->buffer, data->data() + (range->offset - offset), static_cast<size_t>(range->length));
        }
    }
}

WdcReaderContext::WdcReaderContext(std::shared_ptr<std::string> path, std::shared_ptr<WdcObjectHttpOptions> options,
                                   std::shared_ptr<std::string> uuid, int64_t length)
    : path_(std::move(path)), options_(std::move(options)), uuid_(std::move(uuid)), length_(length) {}

const std::shared_ptr<WdcReaderInnerStream>& WdcReaderContext::openStream() {
    std::call_once(streamOnce_, [this] { stream_ = std::make_shared<WdcReaderInnerStream>(path_, options_, uuid_); });
    return stream_;
}

void WdcReaderContext::preadBackend(std::shared_ptr<WdoHandleCtx> ctx, char* buffer, int64_t offset, int64_t length) {
    openStream()->readFullyInternal(ctx, offset, buffer, length);
}

fluxcoro::coro::Lazy<void> WdcReaderContext::lazyPreadBackend(std::shared_ptr<WdoHandleCtx> ctx, int64_t offset,
                                                              int64_t length, std::shared_ptr<RangeList> ranges) {
    auto& stream = openStream();
    if (ranges && ranges->size() == 1 && ranges->front() && ranges->front()->offset == offset &&
        ranges->front()->length == length) {
        co_await stream->lazyReadFully(ctx, offset, ranges->front()->buffer, length);
        co_return;
    }
    co_await stream->lazyReadSpan(ctx, offset, length, ranges);
}

int64_t WdcReaderContext::fillRange(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length, char* buffer) {
    preadBackend(ctx, buffer, offset, length);
    return ctx->isOk() ? length : 0;
}

fluxcoro::coro::Lazy<int64_t> WdcReaderContext::asyncFillRange(std::shared_ptr<WdoHandleCtx> ctx, int64_t offset,
                                                               int64_t length, char* buffer) {
    co_await openStream()->lazyReadFully(ctx, offset, buffer, length);
    co_return ctx->isOk() ? length : 0;
}

int64_t WdcReaderContext::length(std::shared_ptr<WdoHandleCtx>&) { return length_.load(std::memory_order_acquire); }
