/*
 * Reads one object of the store, by range, from a current position or as a whole. The stream is a
 * thin shell over a shared implementation, and its blocking methods wait on the asynchronous ones.
 * Range reads pass through a positioned reader, which checks the range and calls back into the
 * implementation for the actual request; whole-object reads go straight to the store. init must
 * succeed before reading, because it obtains the store and its object table. Seek and whole-object
 * reads share a mutex, while range reads take none.
 */
#include "wfs-common-nextarch/core/cloudbackend/WfsKvyFileInputStream.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsKvyBackendFrame.h"

#include "wirax-base/core/Spd2GlogLogMessage.h"

#include <limits>
#include <mutex>

#include "coroutine/fluxcoro/Mutex.h"
#include "coroutine/fluxcoro/SyncAwait.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsStatusRangeSource.h"
#include "wirax-base/core/WcomFastUrl.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-cloud/ccapi/common/WdcStoreConfig.h"
#include "wirax-store/core/WdoGetObjectCall.h"
#include "wirax-store/core/WdoGetObjectResult.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoObjectOperation.h"
#include "wirax-store/core/WdoObjectOptionRecords.h"
#include "wirax-store/core/WdoOperationOptions.h"
#include "wirax-store/core/WdoStore.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"
#include "wirax-store/core/WdoStoreRepository.h"
#include "wirax-store/core/WdoStoreService.h"
#include "wirax-store/core/io/WcomPositionedReader.h"

using Task = fluxcoro::coro::Lazy<std::shared_ptr<WfsStatus>>;

namespace {
// Tolerates a context without a status, so building an error text cannot itself fail on a null
// pointer.
std::string contextMessage(const std::shared_ptr<WdoHandleCtx>& ctx) {
    auto status = ctx->getStatus();
    return wcomOrNull(status ? status->message : nullptr);
}
}  // namespace

// Holds the state of the stream and does the work. The reader's callback keeps a raw pointer to
// this object, so it must stay at one address; the stream creates it with make_shared and shares
// it with running tasks.
class WfsKvyFileInputStream::Impl {
public:
    // Splits the URL into the key and bucket that fillObject later puts into requests. No store is
    // contacted here; that waits for init, which can report a failure. A null url is parsed as an
    // empty text.
    Impl(const std::shared_ptr<std::string>& url, std::shared_ptr<WdcStoreConfig> config,
         std::shared_ptr<WdoOperationOptions> options)
        : config(std::move(config)),
          operationOptions(std::move(options)),
          // The object's end is the store's to know: a range past it fails with the store's answer.
          reader(std::make_shared<WfsStatusRangeSource>(
              std::numeric_limits<int64_t>::max(),
              [this](char* buffer, int64_t offset, int64_t length) { return readRange(offset, buffer, length); })) {
        WcomFastUrl parsed(url ? *url : std::string());
        std::string path = parsed.getRawPath();
        // Drops one leading slash, because the key is relative to the bucket: "/dir/file" becomes
        // "dir/file", and "//file" becomes "/file".
        if (!path.empty() && path.front() == '/') path.erase(0, 1);
        key = std::make_shared<std::string>(std::move(path));
        std::string host = parsed.getHost();
        // The bucket is the first label of the host: "photos.store.example" gives "photos". In a
        // host without a dot, find returns npos and substr keeps the whole host.
        bucket = std::make_shared<std::string>(host.substr(0, host.find('.')));
    }

    // Gets the store for the configuration, then its object table. The table comes last, so a
    // first init that fails leaves objects null, and the reads answer that with notInitialised.
    std::shared_ptr<WfsStatus> init() {
        auto ctx = std::make_shared<WdoHandleCtx>();
        store = WdoStoreService::getInstance()->getRepository()->getStore(ctx, config);
        if (!ctx->isOk() || !store) {
            LOG(ERROR) << "failed to init kvy store service, " << contextMessage(ctx);
            return WfsKvyBackendFrame::storeNotStarted(ctx->getStatus());
        }
        objects = store->getObjectOperation();
        if (!objects) {
            LOG(ERROR) << "failed to init object operation.";
            return WfsStatus::Corruption("failed to init object operation, please check your configuration.");
        }
        return WfsStatus::OK();
    }

    // Exactly length bytes at offset through the positioned reader, which refuses a negative
    // or overflowing range before any request (a negative one would reach the call as a huge
    // buffer capacity) and sends nothing for an empty one.
    Task readAt(int64_t offset, char* buffer, int64_t length) {
        // Captures offset and length by reference. They are parameters in this coroutine's frame,
        // which stays alive while readFully is awaited below.
        std::function<std::shared_ptr<WfsStatus>()> refusal = [&] {
            return WfsStatus::InvalidArgument("Invalid read range " + std::to_string(offset) + "~" +
                                              std::to_string(length));
        };
        co_return co_await WfsStatusRangeSource::readFully(reader, offset, length, buffer, std::move(refusal));
    }

    // One GetObject of [offset, offset + length) straight into buffer; anything but
    // exactly length bytes is a failure.
    Task readRange(int64_t offset, char* buffer, int64_t length) {
        if (!objects) co_return notInitialised();
        auto ctx = store->createStoreHandleCtx(nullptr);
        auto options = objects->getObjectOptions(ctx);
        if (!ctx->isOk() || !options) co_return WfsStatus::InvalidArgument(contextMessage(ctx));
        fillObject(*options);
        options->useRange = true;
        options->offset = offset;
        options->length = length;
        // The store writes into the caller's memory, so the buffer must hold length bytes and stay
        // valid until the task ends.
        options->buffer = buffer;
        options->bufferSize = static_cast<uint64_t>(length);
        auto call = objects->getObjectCall(ctx, options);
        if (!ctx->isOk() || !call) co_return WfsStatus::InvalidArgument(contextMessage(ctx));
        co_await store->lazyPerform(ctx, call);
        if (!ctx->isOk()) co_return WfsStatus::IOError(contextMessage(ctx));
        // The bytes that arrived in the buffer: the view, never the (empty) data string.
        const int64_t n = call->result ? static_cast<int64_t>(call->result->dataView.size()) : 0;
        // A short answer is an error, not an end-of-file signal: if 20 bytes arrive for a request
        // of 50, the read fails and the message names both numbers. The buffer may already hold
        // those 20 bytes, so its content counts only after an OK.
        if (n != length) {
            const std::string message = "Prefetch task failed as request length " + std::to_string(length) +
                                        " does not equal to result length " + std::to_string(n);
            LOG(WARNING) << message;
            co_return WfsStatus::IOError(message);
        }
        co_return WfsStatus::OK();
    }

    // Reads at the current position and then moves it. From position 100, a read of 50 leaves 150
    // on success and 100 on failure, so a failed read can be repeated. No mutex is taken: callers
    // must run such reads one after another, or two of them may start at the same position.
    Task readAtPosition(char* buffer, int64_t length) {
        const int64_t at = reader.tell();
        auto status = co_await readAt(at, buffer, length);
        auto ctx = std::make_shared<WdoHandleCtx>();
        if (status->ok()) reader.seek(ctx, at + length);
        co_return status;
    }

    // Fetches the object with one request without a range, neither using nor moving the position.
    // The output is assigned only on success. It is held by reference, so the caller's pointer
    // must outlive the task.
    Task readWhole(std::shared_ptr<std::string>& out) {
        if (!objects) co_return notInitialised();
        // Lives in the coroutine frame, so the mutex stays held across the wait below and is
        // released on each way out.
        auto lock = co_await mutex.coScopedLock();
        auto ctx = store->createStoreHandleCtx(nullptr);
        auto options = objects->getObjectOptions(ctx);
        if (!ctx->isOk() || !options) co_return WfsStatus::InvalidArgument(contextMessage(ctx));
        fillObject(*options);
        auto call = objects->getObjectCall(ctx, options);
        if (!ctx->isOk() || !call) co_return WfsStatus::InvalidArgument(contextMessage(ctx));
        co_await store->lazyPerform(ctx, call);
        if (!ctx->isOk()) co_return WfsStatus::IOError(contextMessage(ctx));
        const auto& result = call->result;
        // Data that the result already owns is shared without a copy. Otherwise the viewed bytes
        // are copied, so the text does not depend on the memory behind the view. With no result at
        // all the output is an empty string, not null.
        if (result && result->data) {
            out = result->data;
        } else if (result) {
            out = std::make_shared<std::string>(result->dataView.data(), result->dataView.size());
        } else {
            out = std::make_shared<std::string>();
        }
        co_return WfsStatus::OK();
    }

    // Moves the position under the mutex, so a seek waits until a running whole-object read is
    // finished. It blocks the calling thread for that time. A position the reader refuses gives
    // InvalidArgument.
    std::shared_ptr<WfsStatus> seek(int64_t to) {
        if (!mutex.try_lock()) {
            // A whole-object read holds the mutex: wait for it without spinning.
            fluxcoro::coro::syncAwait([](fluxcoro::coro::Mutex& m) -> fluxcoro::coro::Lazy<void> {
                auto lock = co_await m.coScopedLock();
                // Gives up ownership without unlocking, so the mutex is still locked when
                // syncAwait returns.
                lock.release();
            }(mutex));
        }
        // On both paths the mutex is already locked here, by try_lock or by the coroutine above;
        // adopt_lock takes it over without locking again and unlocks it at return.
        std::unique_lock<fluxcoro::coro::Mutex> lock(mutex, std::adopt_lock);
        auto ctx = std::make_shared<WdoHandleCtx>();
        if (!reader.seek(ctx, to)) return WfsStatus::InvalidArgument("Invalid seek position " + std::to_string(to));
        return WfsStatus::OK();
    }

private:
    static std::shared_ptr<WfsStatus> notInitialised() {
        return WfsStatus::IOError("the object stream is not initialised");
    }

    // Fills what both kinds of read have in common. Of the caller's options only the credentials
    // provider and the block token are carried over; without options the record gets just bucket
    // and key.
    void fillObject(WdoGetObjectOptions& options) const {
        options.bucket = bucket;
        options.key = key;
        if (!operationOptions) return;
        if (operationOptions->credentialsProviderOptions)
            options.credentialsProviderOptions = operationOptions->credentialsProviderOptions;
        // A block read carries its block's access token; the store checks it.
        auto token = operationOptions->getString(WfsConstant::BLOCK_TOKEN_HEADER, "");
        // An empty token means none was given, and the header is then left out altogether.
        if (!token.empty()) options.setString(WfsConstant::BLOCK_TOKEN_HEADER, token);
    }

    std::shared_ptr<WdcStoreConfig> config;
    std::shared_ptr<WdoStore> store;
    std::shared_ptr<WdoObjectOperation> objects;
    std::shared_ptr<WdoOperationOptions> operationOptions;
    std::shared_ptr<std::string> key;
    std::shared_ptr<std::string> bucket;
    // Holds the position: moved by current-position reads without the mutex, by seek under it.
    WcomPositionedReader reader;
    // Serialises seek and whole-object reads; held across the wait for the store.
    fluxcoro::coro::Mutex mutex;
};

WfsKvyFileInputStream::WfsKvyFileInputStream(const std::shared_ptr<std::string>& url,
                                             std::shared_ptr<WdcStoreConfig> config,
                                             std::shared_ptr<WdoOperationOptions> options)
    : impl(std::make_shared<Impl>(url, std::move(config), std::move(options))) {}

WfsKvyFileInputStream::~WfsKvyFileInputStream() = default;

std::shared_ptr<WfsStatus> WfsKvyFileInputStream::init() { return impl->init(); }

namespace {
// The tasks own the implementation from their creation, so a stream released before its
// task runs leaves nothing dangling.
Task atPosition(std::shared_ptr<WfsKvyFileInputStream::Impl> self, char* buffer, int64_t length) {
    co_return co_await self->readAtPosition(buffer, length);
}
// The offset comes from the caller, so the current position plays no part in this read.
Task atOffset(std::shared_ptr<WfsKvyFileInputStream::Impl> self, int64_t offset, char* buffer, int64_t length) {
    co_return co_await self->readAt(offset, buffer, length);
}
// Shares ownership of the implementation but not of the output, which stays a reference to the
// caller's pointer.
Task whole(std::shared_ptr<WfsKvyFileInputStream::Impl> self, std::shared_ptr<std::string>& out) {
    co_return co_await self->readWhole(out);
}
}  // namespace

std::shared_ptr<WfsStatus> WfsKvyFileInputStream::readFully(char* buffer, int64_t length) {
    return fluxcoro::coro::syncAwait(asyncReadFully(buffer, length));
}

// Not a coroutine itself: it copies impl into the task at the moment of the call. A coroutine
// member would reach impl through this when it runs, and the stream could be gone by then. The
// buffer is not owned and must last until the task ends.
Task WfsKvyFileInputStream::asyncReadFully(char* buffer, int64_t length) { return atPosition(impl, buffer, length); }

std::shared_ptr<WfsStatus> WfsKvyFileInputStream::seek(int64_t position) { return impl->seek(position); }

std::shared_ptr<WfsStatus> WfsKvyFileInputStream::readFully(int64_t offset, char* buffer, int64_t length) {
    return fluxcoro::coro::syncAwait(asyncReadFully(offset, buffer, length));
}

Task WfsKvyFileInputStream::asyncReadFully(int64_t offset, char* buffer, int64_t length) {
    return atOffset(impl, offset, buffer, length);
}

std::shared_ptr<WfsStatus> WfsKvyFileInputStream::readFully(std::shared_ptr<std::string>& out) {
    return fluxcoro::coro::syncAwait(asyncReadFully(out));
}

// Hands over a share of impl at once, as the other asynchronous reads do, so the stream may be
// released while the task is pending.
Task WfsKvyFileInputStream::asyncReadFully(std::shared_ptr<std::string>& out) { return whole(impl, out); }
