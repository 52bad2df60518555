// Writes of the object-store adapter: whole-object puts and the steps of a multipart upload.
#include "wfs-common-nextarch/core/cloudbackend/WfsKvyBackend.h"

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomAnswerCheck.h"

#include "coroutine/fluxcoro/SyncAwait.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsKvyBackendFrame.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsKvyUrlParser.h"
#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-store/core/WdoAbortMultipartUploadCall.h"
#include "wirax-store/core/WdoCompleteMultipartUploadCall.h"
#include "wirax-store/core/WdoCompleteMultipartUploadResult.h"
#include "wirax-store/core/WdoInitiateMultipartUploadCall.h"
#include "wirax-store/core/WdoInitiateMultipartUploadResult.h"
#include "wirax-store/core/WdoObjectOperation.h"
#include "wirax-store/core/WdoObjectOptionRecords.h"
#include "wirax-store/core/WdoOperationOptions.h"
#include "wirax-store/core/WdoPutObjectCall.h"
#include "wirax-store/core/WdoPutObjectResult.h"
#include "wirax-store/core/WdoStore.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"
#include "wirax-store/core/WdoUploadPartCall.h"
#include "wirax-store/core/WdoUploadPartResult.h"
#include "wirax-store/core/memory/WdoPage.h"

namespace {
// Null and empty both count as not given. The callers then leave the field of the record alone
// instead of overwriting it with an empty text.
bool writeFieldGiven(const std::shared_ptr<std::string>& value) { return value && !value->empty(); }

// The store's CRC-64 of a written object, or null when its answer named none (or two): the
// store layer reads a missing header as an empty text, which is no CRC-64 at all, and a
// writer comparing CRCs must see that the store vouched for nothing.
std::shared_ptr<std::string> returnedCrc64(const std::shared_ptr<std::string>& value) {
    return wcomAnswerKnows(value) ? value : nullptr;
}

// The body of a put or a part as the store record takes it: a file range when a local file
// is named (an empty name included), else the caller's bytes. A body that cannot be what
// the request says is refused here, since the store call below would send what it has:
// a missing buffer or a negative length as an empty body, an empty file name as the
// in-memory body.
std::shared_ptr<WfsStatus> takeWriteBody(WdoObjectBodyOptions& body, const std::shared_ptr<std::string>& localFile,
                                         int64_t offset, const char* data, int64_t available, int64_t length) {
    // Checked first because both branches depend on it: cast to uint64_t for a file, a length of
    // -1 would become 18446744073709551615.
    if (length < 0) return WfsStatus::InvalidArgument("write length " + std::to_string(length) + " is negative");
    // The presence of the name, not its content, selects the file branch. A named file wins over
    // any bytes passed along with it, and data and available are then not looked at.
    if (localFile) {
        if (localFile->empty()) return WfsStatus::InvalidArgument("local file name is empty");
        if (offset < 0)
            return WfsStatus::InvalidArgument("local file offset " + std::to_string(offset) + " is negative");
        body.localFilePath = localFile;
        body.localFileOffset = offset;
        body.localFileLength = static_cast<uint64_t>(length);
        return WfsStatus::OK();
    }
    // A null pointer is accepted for length 0, which writes an empty object or part; with any
    // positive length it is refused.
    if (length > 0 && data == nullptr) return WfsStatus::InvalidArgument("no data to write");
    // A negative available means the size is unknown and turns this check off. With available 4, a
    // length of 10 is refused, while a length of 3 sends only the first three bytes.
    if (available >= 0 && length > available)
        return WfsStatus::InvalidArgument("write length " + std::to_string(length) + " exceeds the " +
                                          std::to_string(available) + " bytes of data");
    // The offset is not used for in-memory bytes: the body starts at data. No copy is made in this
    // function, so the memory has to stay valid until the store call has finished.
    body.buffer = data;
    body.length = length;
    return WfsStatus::OK();
}
}  // namespace

// Writes a whole object in one request. The path is split into bucket and key, the body is checked
// by takeWriteBody, and only then is the call built and performed. On success the request's crc64
// is replaced by the store's value, or by null if the store gave none; on failure it is left as it
// was, so read it only after an OK.
std::shared_ptr<WfsStatus> WfsKvyBackend::put(const std::shared_ptr<WfsBePutRequest>& request) {
    VLOG(99) << "Write path " << WfsKvyBackendFrame::shownUrl(request->path) << " len " << request->length;
    CommonTimer timer;
    WfsKvyUrlParser url(request->path ? *request->path : std::string());
    if (!url.isOk()) return url.status;
    auto ctx = store->createStoreHandleCtx(nullptr);
    auto options = objectOperation->putObjectOptions(ctx);
    if (!ctx->isOk() || !options) return WfsKvyBackendFrame::notBuilt(ctx);
    options->bucket = url.bucket;
    options->key = url.objectKey;
    // The caller's memory is of unknown size: only its presence can be checked.
    auto body = takeWriteBody(*options, request->localFile, request->offset, request->data, -1, request->length);
    // A refused body returns before the call is built, so nothing has reached the store.
    if (!body->ok()) return body;
    if (writeFieldGiven(request->storageClass)) options->storageClass = request->storageClass;
    if (writeFieldGiven(request->checksum)) options->checksum = request->checksum;
    WfsKvyBackendFrame::mergeOptions(request->options, *options);
    auto call = objectOperation->putObjectCall(ctx, options);
    if (!ctx->isOk() || !call) return WfsKvyBackendFrame::notBuilt(ctx);
    store->perform(ctx, call);
    // An ok context without a result is a failure as well: the checksum below is read from that
    // result.
    if (!ctx->isOk() || !call->result) return WfsStatus::IOError(WfsKvyBackendFrame::message(ctx, kWcomNullText));
    request->crc64 = returnedCrc64(call->result->checksumCrc64);
    VLOG(99) << "Successfully write path " << WfsKvyBackendFrame::shownUrl(request->path) << " len " << request->length
             << " time " << timer.elapsed2();
    return WfsStatus::OK();
}

// Opens a multipart upload and hands its id back through the request. The id ties the later steps
// together: uploadPart, completeUpload and abortUpload each send it with the same bucket and key.
// Storage class and checksum are given here, as the later steps do not set them from their
// requests. The caller's id text is written only after the store has answered with a result.
std::shared_ptr<WfsStatus> WfsKvyBackend::initUpload(const std::shared_ptr<WfsBeInitUploadRequest>& request) {
    VLOG(99) << "Init upload path " << WfsKvyBackendFrame::shownUrl(request->path);
    CommonTimer timer;
    WfsKvyUrlParser url(request->path ? *request->path : std::string());
    if (!url.isOk()) return url.status;
    // Without a text to receive the id, an opened upload could be neither completed nor aborted.
    if (request->uploadId == nullptr) return WfsStatus::InvalidArgument("no upload id text to fill");
    auto ctx = store->createStoreHandleCtx(nullptr);
    auto options = objectOperation->initiateMultipartUploadOptions(ctx);
    if (!ctx->isOk() || !options) return WfsKvyBackendFrame::notBuilt(ctx);
    options->bucket = url.bucket;
    options->key = url.objectKey;
    if (writeFieldGiven(request->storageClass)) options->storageClass = request->storageClass;
    if (writeFieldGiven(request->checksum)) options->checksum = request->checksum;
    WfsKvyBackendFrame::mergeOptions(request->options, *options);
    auto call = objectOperation->initiateMultipartUploadCall(ctx, options);
    if (!ctx->isOk() || !call) return WfsKvyBackendFrame::notBuilt(ctx);
    store->perform(ctx, call);
    if (!ctx->isOk() || !call->result) return WfsStatus::IOError(WfsKvyBackendFrame::message(ctx, kWcomNullText));
    *request->uploadId = call->result->uploadId;
    VLOG(99) << "Successfully init upload path " << WfsKvyBackendFrame::shownUrl(request->path) << " upload id "
             << WfsKvyBackendFrame::orNull(call->result->uploadId) << " time " << timer.elapsed2();
    return WfsStatus::OK();
}

// Blocks the calling thread until the coroutine below has finished, so the blocking and the
// asynchronous form share one set of checks and results.
std::shared_ptr<WfsStatus> WfsKvyBackend::uploadPart(const std::shared_ptr<WfsBeUploadPartRequest>& request) {
    return fluxcoro::coro::syncAwait(asyncUploadPart(request));
}

// Sends one part of an open upload. The request is taken by value so that the coroutine frame owns
// a share of it: the path, the bytes and the place for the etag are used across the suspension,
// when the caller may already have dropped its own pointer. Failures are returned as a status, in
// the same way as in the blocking methods.
fluxcoro::coro::Lazy<std::shared_ptr<WfsStatus>> WfsKvyBackend::asyncUploadPart(
    std::shared_ptr<WfsBeUploadPartRequest> request) {
    VLOG(99) << "Upload part  " << request->partNumber << " of " << WfsKvyBackendFrame::shownUrl(request->path)
             << ", upload id " << WfsKvyBackendFrame::orNull(request->uploadId);
    CommonTimer timer;
    WfsKvyUrlParser url(request->path ? *request->path : std::string());
    if (!url.isOk()) co_return url.status;
    // At least one source must be present, even for a part of length 0. Without this check an
    // empty part with no source would pass takeWriteBody, which accepts null data for length 0.
    if (!request->localFile && !request->data && !request->page)
        co_return WfsStatus::InvalidArgument("a part needs data or a local file");
    auto ctx = store->createStoreHandleCtx(nullptr);
    auto options = objectOperation->uploadPartOptions(ctx);
    if (!ctx->isOk() || !options) co_return WfsKvyBackendFrame::notBuilt(ctx);
    options->bucket = url.bucket;
    options->key = url.objectKey;
    options->uploadId = request->uploadId;
    options->partNumber = request->partNumber;
    // References into the request, which the frame keeps alive, so the bytes behind them last
    // until the store call is over.
    const auto& data = request->data;
    const auto& page = request->page;
    // If both are set, data wins over page. With a local file alone this stays null, which does no
    // harm because takeWriteBody then takes the file branch.
    const char* bytes = data ? data->data() : page ? page->data() : nullptr;
    // Taken from the same source as the pointer, so the length check measures the bytes that would
    // be sent. Unlike in put, the size is known: a request for 8 MiB out of a 5 MiB page is
    // refused.
    const int64_t available = static_cast<int64_t>(data ? data->size() : page ? page->size() : 0);
    auto body = takeWriteBody(*options, request->localFile, request->offset, bytes, available, request->length);
    if (!body->ok()) co_return body;
    options->encodingType = std::make_shared<std::string>("url");
    WfsKvyBackendFrame::mergeOptions(request->options, *options);
    auto call = objectOperation->uploadPartCall(ctx, options);
    if (!ctx->isOk() || !call) co_return WfsKvyBackendFrame::notBuilt(ctx);
    // Suspends instead of blocking the thread while the part is sent. The locals, among them the
    // context and the call, live in the frame and are still there when the answer is read.
    co_await store->lazyPerform(ctx, call);
    if (!ctx->isOk() || !call->result) co_return WfsStatus::IOError(WfsKvyBackendFrame::message(ctx, kWcomNullText));
    // The etag is optional for the caller: a null target skips the assignment, and the part still
    // counts as uploaded.
    if (request->etag != nullptr) *request->etag = call->result->etag;
    VLOG(99) << "Successfully upload part  " << request->partNumber << " of "
             << WfsKvyBackendFrame::shownUrl(request->path) << ", upload id "
             << WfsKvyBackendFrame::orNull(request->uploadId) << " time " << timer.elapsed2();
    co_return WfsStatus::OK();
}

// Asks the store to join the uploaded parts into the object. The parts list comes from the caller;
// nothing here remembers which parts were sent. As in put, crc64 is replaced only on success, with
// null when the store named no checksum.
std::shared_ptr<WfsStatus> WfsKvyBackend::completeUpload(const std::shared_ptr<WfsBeCompleteUploadRequest>& request) {
    VLOG(99) << "Complete upload " << WfsKvyBackendFrame::shownUrl(request->path) << " upload id "
             << WfsKvyBackendFrame::orNull(request->uploadId);
    CommonTimer timer;
    WfsKvyUrlParser url(request->path ? *request->path : std::string());
    if (!url.isOk()) return url.status;
    auto ctx = store->createStoreHandleCtx(nullptr);
    auto options = objectOperation->completeMultipartUploadOptions(ctx);
    if (!ctx->isOk() || !options) return WfsKvyBackendFrame::notBuilt(ctx);
    options->bucket = url.bucket;
    options->key = url.objectKey;
    options->uploadId = request->uploadId;
    // A null list becomes an empty one, so the record holds a list in either case; judging an
    // upload without parts is left to the store.
    options->parts =
        request->parts ? request->parts : std::make_shared<WfsBeCompleteUploadRequest::Parts::element_type>();
    WfsKvyBackendFrame::mergeOptions(request->options, *options);
    auto call = objectOperation->completeMultipartUploadCall(ctx, options);
    if (!ctx->isOk() || !call) return WfsKvyBackendFrame::notBuilt(ctx);
    store->perform(ctx, call);
    if (!ctx->isOk() || !call->result) return WfsStatus::IOError(WfsKvyBackendFrame::message(ctx, kWcomNullText));
    // This is the checksum in the answer to the completion, not one computed here from the parts.
    request->crc64 = returnedCrc64(call->result->checksumCrc64);
    VLOG(99) << "Successfully complete upload " << WfsKvyBackendFrame::shownUrl(request->path) << " upload id "
             << WfsKvyBackendFrame::orNull(request->uploadId) << " time " << timer.elapsed2();
    return WfsStatus::OK();
}

// Gives up an open upload, named by bucket, key and upload id. Its steps match completeUpload, but
// it fills nothing in the request.
std::shared_ptr<WfsStatus> WfsKvyBackend::abortUpload(const std::shared_ptr<WfsBeAbortUploadRequest>& request) {
    VLOG(99) << "Abort upload " << WfsKvyBackendFrame::shownUrl(request->path) << " upload id "
             << WfsKvyBackendFrame::orNull(request->uploadId);
    CommonTimer timer;
    WfsKvyUrlParser url(request->path ? *request->path : std::string());
    if (!url.isOk()) return url.status;
    auto ctx = store->createStoreHandleCtx(nullptr);
    auto options = objectOperation->abortMultipartUploadOptions(ctx);
    if (!ctx->isOk() || !options) return WfsKvyBackendFrame::notBuilt(ctx);
    options->bucket = url.bucket;
    options->key = url.objectKey;
    options->uploadId = request->uploadId;
    WfsKvyBackendFrame::mergeOptions(request->options, *options);
    auto call = objectOperation->abortMultipartUploadCall(ctx, options);
    if (!ctx->isOk() || !call) return WfsKvyBackendFrame::notBuilt(ctx);
    store->perform(ctx, call);
    // Only the context is tested, since no result of the call is used; a missing one is therefore
    // no error here, unlike in the other writes.
    if (!ctx->isOk()) return WfsStatus::IOError(WfsKvyBackendFrame::message(ctx, kWcomNullText));
    VLOG(99) << "Successfully abort upload " << WfsKvyBackendFrame::shownUrl(request->path) << " upload id "
             << WfsKvyBackendFrame::orNull(request->uploadId) << " time " << timer.elapsed2();
    return WfsStatus::OK();
}
