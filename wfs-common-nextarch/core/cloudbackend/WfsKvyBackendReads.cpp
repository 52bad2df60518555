// Reads and restores of the object-store adapter.
#include "wfs-common-nextarch/core/cloudbackend/WfsKvyBackend.h"

#include "wirax-base/core/Spd2GlogLogMessage.h"

#include <limits>

#include "coroutine/fluxcoro/SyncAwait.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsKvyBackendFrame.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsKvyFileInputStream.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsKvyUrlParser.h"
#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-store/core/WdoGetObjectCall.h"
#include "wirax-store/core/WdoGetObjectResult.h"
#include "wirax-store/core/WdoObjectOperation.h"
#include "wirax-store/core/WdoObjectOptionRecords.h"
#include "wirax-store/core/WdoOperationOptions.h"
#include "wirax-store/core/WdoRestoreObjectCall.h"
#include "wirax-store/core/WdoStore.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"

std::shared_ptr<WfsStatus> WfsKvyBackend::restoreObject(const std::shared_ptr<WfsBeRestoreRequest>& request) {
    VLOG(99) << "Restore object " << WfsKvyBackendFrame::shownUrl(request->path);
    CommonTimer timer;
    auto ctx = store->createStoreHandleCtx(nullptr);
    std::shared_ptr<WdoRestoreObjectCall> call;
    if (auto refused = restoreCall(ctx, *request, call)) return refused;
    store->perform(ctx, call);
    return restored(ctx, *request, timer);
}

fluxcoro::coro::Lazy<std::shared_ptr<WfsStatus>> WfsKvyBackend::asyncRestoreObject(
    std::shared_ptr<WfsBeRestoreRequest> request) {
    VLOG(99) << "Restore object " << WfsKvyBackendFrame::shownUrl(request->path);
    CommonTimer timer;
    auto ctx = store->createStoreHandleCtx(nullptr);
    std::shared_ptr<WdoRestoreObjectCall> call;
    if (auto refused = restoreCall(ctx, *request, call)) co_return refused;
    co_await store->lazyPerform(ctx, call);
    co_return restored(ctx, *request, timer);
}

std::shared_ptr<WfsStatus> WfsKvyBackend::restoreCall(const std::shared_ptr<WdoStoreHandleCtx>& ctx,
                                                      const WfsBeRestoreRequest& request,
                                                      std::shared_ptr<WdoRestoreObjectCall>& call) {
    WfsKvyUrlParser url(request.path ? *request.path : std::string());
    if (!url.isOk()) return url.status;
    auto options = objectOperation->restoreObjectOptions(ctx);
    if (!ctx->isOk() || !options) return WfsStatus::InvalidArgument(WfsKvyBackendFrame::message(ctx, kWcomNullText));
    options->bucket = url.bucket;
    options->key = url.objectKey;
    options->days = request.days;
    WfsKvyBackendFrame::mergeOptions(request.options, *options);
    call = objectOperation->restoreObjectCall(ctx, options);
    if (!ctx->isOk() || !call) return WfsStatus::InvalidArgument(WfsKvyBackendFrame::message(ctx, kWcomNullText));
    return nullptr;
}

std::shared_ptr<WfsStatus> WfsKvyBackend::restored(const std::shared_ptr<WdoStoreHandleCtx>& ctx,
                                                   const WfsBeRestoreRequest& request, CommonTimer& timer) {
    if (!ctx->isOk()) return WfsStatus::IOError(WfsKvyBackendFrame::message(ctx, kWcomNullText));
    VLOG(99) << "Successfully restore object " << WfsKvyBackendFrame::shownUrl(request.path) << " time "
             << timer.elapsed2();
    return WfsStatus::OK();
}

std::shared_ptr<WfsStatus> WfsKvyBackend::open(const std::shared_ptr<WfsBeOpenRequest>& request) {
    auto stream = std::make_shared<WfsKvyFileInputStream>(request->path, config, request->options);
    request->stream = stream;
    return stream->init();
}

std::shared_ptr<WfsStatus> WfsKvyBackend::read(const std::shared_ptr<WfsBeReadRequest>& request) {
    return fluxcoro::coro::syncAwait(asyncRead(request));
}

fluxcoro::coro::Lazy<std::shared_ptr<WfsStatus>> WfsKvyBackend::asyncRead(std::shared_ptr<WfsBeReadRequest> request) {
    VLOG(99) << "Read path " << WfsKvyBackendFrame::shownUrl(request->path) << " range " << request->offset << "~"
             << request->length;
    CommonTimer timer;
    WfsKvyUrlParser url(request->path ? *request->path : std::string());
    if (!url.isOk()) co_return url.status;
    constexpr uint64_t kMost = std::numeric_limits<int64_t>::max();
    if (!request->buffer || request->offset > kMost || request->length > kMost)
        co_return WfsStatus::InvalidArgument("Invalid read of " + WfsKvyBackendFrame::shownUrl(request->path) +
                                             ": no buffer or range " + std::to_string(request->offset) + "~" +
                                             std::to_string(request->length));
    auto ctx = store->createStoreHandleCtx(nullptr);
    auto options = objectOperation->getObjectOptions(ctx);
    if (!ctx->isOk() || !options) co_return WfsStatus::InvalidArgument(WfsKvyBackendFrame::message(ctx, kWcomNullText));
    auto buffer = std::make_shared<std::string>(request->length, '\0');
    *request->buffer = buffer;
    options->bucket = url.bucket;
    options->key = url.objectKey;
    options->useRange = true;
    options->offset = static_cast<int64_t>(request->offset);
    options->length = static_cast<int64_t>(request->length);
    options->buffer = buffer->data();
    options->bufferSize = request->length;
    WfsKvyBackendFrame::mergeOptions(request->options, *options);
    auto call = objectOperation->getObjectCall(ctx, options);
    if (!ctx->isOk() || !call) co_return WfsStatus::InvalidArgument(WfsKvyBackendFrame::message(ctx, kWcomNullText));
    co_await store->lazyPerform(ctx, call);
    if (!ctx->isOk()) co_return WfsStatus::IOError(WfsKvyBackendFrame::message(ctx, kWcomNullText));
    // Bytes the store did not deliver would stay zero in the buffer: never data.
    const uint64_t delivered = call->result ? call->result->dataView.size() : 0;
    if (delivered != request->length)
        co_return WfsStatus::IOError("Read path " + WfsKvyBackendFrame::shownUrl(request->path) + " range " +
                                     std::to_string(request->offset) + "~" + std::to_string(request->length) + " got " +
                                     std::to_string(delivered) + " bytes");
    VLOG(99) << "Successfully read path " << WfsKvyBackendFrame::shownUrl(request->path) << " range " << request->offset
             << "~" << request->length << " time " << timer.elapsed2();
    co_return WfsStatus::OK();
}
