/*
 * Stages the written bytes in 8 MiB parts and turns them into one stored object. write opens a
 * part on demand through initTempWriter, fills it through doWrite, and submitTask passes each full
 * part to the task group, starting the multipart upload at the first one. close then chooses by
 * uploadId: without one, simpleUpload puts the single part; with one, the last part is submitted
 * and waitForAllPartUploaded completes the upload. flush puts the single part early, and reOpen
 * must follow it before more bytes are written. The outer class only forwards to Impl, whose
 * fields partFill, partCounter, uploadId and failed carry the state between calls.
 */
#include "wfs-client-nextarch/core/io/WfsFileWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <utility>

#include "wfs-client-nextarch/ccapi/common/WfsStoreConfig.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/core/http/WfsHttpOptions.h"
#include "wfs-client-nextarch/core/io/WfsBlockUploadTaskGroup.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsCloudBackendService.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsKvyBackend.h"
#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomAnswerCheck.h"
#include "wirax-base/core/WcomCrc64.h"
#include "wirax-base/core/WcomFileUtil.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-cloud/core/io/WdcPartStaging.h"
#include "wirax-store/core/memory/WdoIOBuffer.h"

namespace {

using StringPtr = std::shared_ptr<std::string>;

// The answer to write, flush and close once failed is set; the first cause was reported by the
// call that hit it.
const std::string kAlreadyFailed = "Kvy writer has already failed";
const std::string kNoLocalPath =
    "Failed to open local temp file at any                         local path, please check local path config";

// Writers of the same object started in the same millisecond still get different names.
std::atomic<uint64_t> writerSerial{0};

// Writes all of `length` bytes at `offset`; false on any failure, a short write included.
bool writeFully(int fd, const char* data, int64_t length, int64_t offset) {
    // pwrite may take fewer bytes than asked, so data, length and offset advance together: of 100
    // bytes at offset 50, a call that takes 30 leaves 70 to go at offset 80. An interrupted call
    // is repeated unchanged.
    while (length > 0) {
        const ssize_t n = ::pwrite(fd, data, static_cast<size_t>(length), offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        length -= n;
        offset += n;
    }
    return true;
}

}  // namespace

const std::shared_ptr<std::string> WfsFileWriter::KVY_WRITER_TMP_FILE_PREFIX =
    std::make_shared<std::string>(WfsStoreContext::kTmpFilePrefix);

// Holds all state of one writer. A part is open while fd or arrayPart is set, and at most one of
// the two is; closing the part leaves localPath and partFill in place, because the put and reOpen
// still need them.
class WfsFileWriter::Impl {
public:
    Impl(std::shared_ptr<WfsStoreConfig> config, std::shared_ptr<WfsCloudBackendService> service, StringPtr path,
         StringPtr storageClass, std::shared_ptr<WfsHttpOptions> options)
        : config(std::move(config)),
          path(std::move(path)),
          options(std::move(options)),
          storageClass(std::move(storageClass)),
          service(std::move(service)) {
        // The constructor parameters of the same names have been moved from by now, so the body
        // has to read the members through this->.
        tmpDirs = WfsStoreContext::privateTmpDirs(*this->config->getTmpDataDirs());
        maxPendingTasks = this->config->uploadMaxPendingTasksPerStream;
        arrayBlockEnable = this->config->arrayBlockEnable;
        backend = this->service ? this->service->getKvyBackend() : nullptr;
        // The serial makes the hashed text differ for each writer of this process, even for the
        // same path. Directory, part number and suffix are added later in getLocalPath.
        const size_t hash = std::hash<std::string>{}(wcomOrNull(this->path) + "#" + std::to_string(writerSerial++));
        tmpPrefix = *KVY_WRITER_TMP_FILE_PREFIX + std::to_string(hash) + "-" +
                    std::to_string(CommonTimer::currentTimeMillis()) + "-";
        // The background uploads of this writer run in this group; its task list is also where
        // write, close and the destructor look up failures, part results and part files.
        group = std::make_shared<WfsBlockUploadTaskGroup>(this->config, this->service, this->path, maxPendingTasks,
                                                          this->options);
        VLOG(1) << "Kvy writer initialized successfully for " << wcomOrNull(this->path) << ", storageClass "
                << wcomOrNull(this->storageClass);
    }

    ~Impl();

    void write(const std::shared_ptr<WfsStoreHandleCtx>& ctx, const char* data, int64_t length);
    void flush(const std::shared_ptr<WfsStoreHandleCtx>& ctx);
    void close(const std::shared_ptr<WfsStoreHandleCtx>& ctx);
    void reOpen(const std::shared_ptr<WfsStoreHandleCtx>& ctx, int64_t n);

    std::shared_ptr<WfsStoreConfig> config;
    std::shared_ptr<std::vector<StringPtr>> tmpDirs;
    std::string tmpPrefix;
    StringPtr path;
    // Null until the first part is handed over, and empty if starting the upload failed. Both mean
    // that there is no multipart upload, so checks must test for null and for empty.
    StringPtr uploadId;
    // Path of the part opened last. It outlives the open descriptor so that the file can be
    // uploaded, re-opened or removed.
    StringPtr localPath;
    int fd = -1;
    // With array blocks the open part lives in a pooled IO buffer page instead of a file; its
    // ".dummyfile" name is only where the pool may spill the page under memory pressure.
    bool arrayBlockEnable = false;
    std::shared_ptr<WdcBlockletWriter> arrayPart;
    // Number of parts opened so far. A part's file name uses the value before the increment and
    // its upload the value after it, so the first part is named with 0 and sent as part 1.
    int64_t partCounter = 0;
    // Bytes in the current part, which is also the file offset of the next write and the length
    // that gets sent. It never exceeds kPartSize, since write cuts its pieces to fit.
    int64_t partFill = 0;
    std::shared_ptr<WfsKvyBackend> backend;
    std::shared_ptr<WfsHttpOptions> options;
    StringPtr storageClass;
    // Running checksum over the written bytes in order, kept up only when the options enable it
    // and compared once the object is finished.
    uint64_t crc64 = 0;
    int32_t maxPendingTasks = 10;
    std::shared_ptr<WfsBlockUploadTaskGroup> group;
    // Set on failure and never cleared, so a writer that lost bytes cannot go on to produce an
    // incomplete object.
    bool failed = false;
    std::shared_ptr<WfsCloudBackendService> service;
    // False from flush until reOpen, because the flushed part file is what reOpen continues.
    bool deleteLocalFile = true;
    // The object as written so far was already sent by flush; simpleUpload then sends nothing more
    // until reOpen clears this.
    bool flushed = false;
    // The multipart upload was completed or aborted: nothing is left open on the store.
    bool uploadSettled = false;
    // A successful close ends the writer: the object is complete, and a second close must
    // not send it again.
    bool closed = false;

private:
    void fail(const std::shared_ptr<WfsStoreHandleCtx>& ctx, const std::string& message) {
        failed = true;
        ctx->setStatus(WfsStatus::IOError(message));
    }
    StringPtr getLocalPath(size_t index) const {
        return std::make_shared<std::string>(*(*tmpDirs)[index] + "/" + tmpPrefix + std::to_string(partCounter) +
                                             (arrayBlockEnable ? WdcBlockletWriter::kArrayBlockSuffix : ""));
    }
    bool partOpen() const { return fd >= 0 || arrayPart; }
    bool initTempWriter();
    void closeLocal() {
        if (fd >= 0) WcomFileUtil::closeFile(fd);
        fd = -1;
        // The page first: one still held could be spilled again after its file is removed.
        arrayPart.reset();
    }
    // Closes before deleting and does nothing for a path that was never set, so it can be called
    // in any state.
    void removeLocal() {
        closeLocal();
        if (localPath) WcomFileUtil::deleteFile(localPath->c_str());
    }
    void putArrayPart(const std::shared_ptr<WfsStoreHandleCtx>& ctx, const std::shared_ptr<WfsBePutRequest>& put);
    void doWrite(const std::shared_ptr<WfsStoreHandleCtx>& ctx, const char* data, int64_t n);
    void submitTask(const std::shared_ptr<WfsStoreHandleCtx>& ctx);
    void tryToInitUploadId(const std::shared_ptr<WfsStoreHandleCtx>& ctx);
    void simpleUpload(const std::shared_ptr<WfsStoreHandleCtx>& ctx);
    void checkPut(const std::shared_ptr<WfsStoreHandleCtx>& ctx, const std::shared_ptr<WfsBePutRequest>& put);
    void waitForAllPartUploaded(const std::shared_ptr<WfsStoreHandleCtx>& ctx);
    void abortUpload();
};

// Opens the next part in the first temporary directory that accepts it. The clock picks the
// starting point, which spreads parts over the directories: with 3 directories and a remainder of
// 2, the order tried is 2, 0, 1. False means that none worked.
bool WfsFileWriter::Impl::initTempWriter() {
    if (!tmpDirs || tmpDirs->empty()) return false;
    const size_t count = tmpDirs->size();
    const size_t start = static_cast<size_t>(CommonTimer::currentTimeMillis()) % count;
    for (size_t i = 0; i < count; ++i) {
        localPath = getLocalPath((start + i) % count);
        VLOG(1) << "Start writing local path " << *localPath;
        if (arrayBlockEnable) {
            auto staging = std::make_shared<WdcBlockletWriter>();
            if (staging->open(localPath, kPartSize) == 0) {
                arrayPart = std::move(staging);
                // Counted only after a successful open, so a directory that fails leaves no gap in
                // the part numbers.
                ++partCounter;
                partFill = 0;
                return true;
            }
            LOG(INFO) << "Failed to open local path " << *localPath << ", error code " << -1;
            continue;
        }
        // A new file of our own: never an existing one, never through a link.
        fd = ::open(localPath->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ++partCounter;
            partFill = 0;
            return true;
        }
        // Saved before logging, which may itself change errno.
        const int err = errno;
        LOG(INFO) << "Failed to open local path " << *localPath << ", error code " << err;
    }
    // Forgetting the last path tried keeps removeLocal from deleting a file that this writer did
    // not create, such as one that made the exclusive open fail.
    localPath.reset();
    return false;
}

// Spreads the bytes over as many parts as they need. A single write of 20 MiB sends parts 1 and 2
// of 8 MiB each and leaves 4 MiB in an open third part, which close sends.
void WfsFileWriter::Impl::write(const std::shared_ptr<WfsStoreHandleCtx>& ctx, const char* data, int64_t length) {
    if (failed) {
        ctx->setStatus(WfsStatus::IOError(kAlreadyFailed));
        return;
    }
    // A bad argument is refused before anything is staged, so it does not set failed and the
    // writer stays usable.
    if (length < 0 || (length > 0 && data == nullptr)) {
        ctx->setStatus(WfsStatus::InvalidArgument("Invalid write length " + std::to_string(length)));
        return;
    }
    // Parts upload in the background, so the failure of an earlier part surfaces here, at the next
    // write, or at the latest in close.
    if (group->parts()->anyTaskFailed()) {
        if (auto task = group->parts()->firstFailedTask()) {
            abortUpload();
            fail(ctx, wcomOrNull(task->getErrorMessage()));
            return;
        }
    }
    int64_t offset = 0;
    while (length - offset > 0) {
        // A part is opened only when there are bytes for it. An object that ends exactly on a part
        // boundary therefore gets no empty part at its end.
        if (!partOpen() && !initTempWriter()) {
            fail(ctx, kNoLocalPath);
            return;
        }
        const int64_t remaining = length - offset;
        // Takes what still fits in the part. With partFill at 8000000 and 1000000 bytes remaining,
        // 388608 go into this part and the next round puts 611392 into a new one.
        const int64_t n = partFill + remaining <= kPartSize ? remaining : kPartSize - partFill;
        doWrite(ctx, data + offset, n);
        if (!ctx->isOk()) {
            failed = true;
            abortUpload();
            return;
        }
        offset += n;
    }
    // Updated once for the whole piece, after all of it was staged; a write that failed midway has
    // returned before this.
    if (options && options->getEnableCrc64()) crc64 = WcomCrc64::CalcCrc(crc64, data, static_cast<uint64_t>(length));
    VLOG(1) << "Kvy writer write " << length << " bytes to " << wcomOrNull(path) << ", crc64 " << crc64;
}

// Adds n bytes to the open part and hands the part over as soon as it is full. The caller must
// have opened a part and cut n to the space left in it.
void WfsFileWriter::Impl::doWrite(const std::shared_ptr<WfsStoreHandleCtx>& ctx, const char* data, int64_t n) {
    const bool written =
        arrayPart ? arrayPart->write(data, static_cast<uint64_t>(n)) == 0 : writeFully(fd, data, n, partFill);
    if (!written) {
        const int err = arrayPart ? -1 : errno;
        const std::string message = "Failed to write local path " + *localPath + ", error code " + std::to_string(err);
        LOG(WARNING) << message;
        fail(ctx, message);
        return;
    }
    partFill += n;
    if (partFill >= kPartSize) {
        submitTask(ctx);
        // Cleared only now because submitTask reads partFill as the length of the part.
        partFill = 0;
    }
}

// Closes the open part and gives it to the upload group. From then on the task refers to the part
// file, or to the buffer page of an array part; the next write opens a fresh part.
void WfsFileWriter::Impl::submitTask(const std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    if (!partOpen()) return;
    auto block = std::make_shared<WfsUploadDataBlock>();
    block->type = WfsUploadDataBlock::WFS_DATA_BLOCK_TYPE;
    block->localPartFile = localPath;
    if (arrayPart) {
        // The part's page goes with the part; the upload lets go of it once sent.
        block->type = WfsUploadDataBlock::WFS_ARRAY_BLOCK_TYPE;
        block->buffer = arrayPart->getIOBuffer();
        block->length = arrayPart->getLength();
        arrayPart->close();
        arrayPart.reset();
    } else if (WcomFileUtil::closeFile(fd) != 0) {
        // A failed close can be the first sign that written data did not reach the disk, so the
        // part is not uploaded. The descriptor is forgotten at once so that closeLocal does not
        // close it again.
        const int err = errno;
        fd = -1;
        const std::string message = "Failed to close local path " + *localPath + ", error code " + std::to_string(err);
        LOG(WARNING) << message;
        failed = true;
        ctx->setStatus(std::make_shared<WfsStatus>(WfsCode::IOError, message, ""));
        return;
    }
    fd = -1;
    tryToInitUploadId(ctx);
    // If no upload could be started the part is not queued; its file is still named by localPath
    // and goes away with the writer.
    if (ctx->isOk()) group->submitTask(block, static_cast<int32_t>(partCounter), partFill, uploadId);
}

// Starts the multipart upload at the first part and returns at once for later ones. The request
// shares the uploadId string, and the result is read back from that string after the call.
void WfsFileWriter::Impl::tryToInitUploadId(const std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    if (uploadId) return;
    uploadId = std::make_shared<std::string>();
    if (!backend) {
        ctx->setStatus(WfsStatus::IOError("Failed to initialize cloud backend service"));
        return;
    }
    auto request =
        std::make_shared<WfsBeInitUploadRequest>(path, uploadId, storageClass, nullptr, options->getOperationOptions());
    auto status = backend->initUpload(request);
    if (!status->ok()) {
        LOG(WARNING) << "Failed to init upload " << wcomOrNull(path);
        ctx->setStatus(WfsStatus::IOError(status->getMessage()));
    } else if (!uploadId || uploadId->empty()) {
        // An id that will not do as a query value is no id: the parts could not name it.
        ctx->setStatus(WfsStatus::IOError("Object store answered no upload id for " + wcomOrNull(path)));
        uploadId = std::make_shared<std::string>();
    }
}

// Sends a prepared put and checks its result for simpleUpload and putArrayPart. The put covers the
// whole object, which is why its checksum can be compared with the running one.
void WfsFileWriter::Impl::checkPut(const std::shared_ptr<WfsStoreHandleCtx>& ctx,
                                   const std::shared_ptr<WfsBePutRequest>& put) {
    put->storageClass = storageClass;
    put->options = options->getOperationOptions();
    auto status = backend ? backend->put(put) : WfsStatus::IOError("Failed to initialize cloud backend service");
    // The file is no longer needed whether the put succeeded or not, except after flush, which
    // keeps it for reOpen.
    if (put->localFile && deleteLocalFile) WcomFileUtil::deleteFile(put->localFile->c_str());
    if (!status->ok()) {
        failed = true;
        ctx->setStatus(WfsStatus::IOError(status->getMessage()));
        return;
    }
    // An answer without a single CRC-64 checks nothing, as from a store that gives none.
    if (options->getEnableCrc64() && wcomCheckCrc64(crc64, put->crc64) == WcomCheck::Fail) {
        const std::string client = std::to_string(crc64);
        ctx->setStatus(WfsStatus::ChecksumException("WfsBePutRequest crc64 mismatch, [ClientChecksum]: " + client +
                                                    ", [ServerChecksum]: " + *put->crc64));
    }
}

// Sends the whole object with one put, which is possible only while no part has gone to the upload
// group. The three ways are an empty object, an array part, and a part file that is either named
// in the request or read into memory first.
void WfsFileWriter::Impl::simpleUpload(const std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    if (flushed) return;
    auto put = std::make_shared<WfsBePutRequest>();
    put->path = path;
    // Gives the zero-length put a valid, non-null address to point at.
    static const char kEmpty = 0;
    if (!partOpen()) {
        put->data = &kEmpty;
        put->length = 0;
        checkPut(ctx, put);
        return;
    }
    if (arrayPart) {
        putArrayPart(ctx, put);
        return;
    }
    if (WcomFileUtil::closeFile(fd) != 0) {
        const int err = errno;
        fd = -1;
        const std::string message =
            "Failed to close local path " + *localPath + ", maybe disk error" + ", error code " + std::to_string(err);
        LOG(WARNING) << message;
        fail(ctx, message);
        return;
    }
    fd = -1;
    // Here the request names the file instead of carrying its bytes, so the file must exist until
    // the put returns; checkPut removes it afterwards.
    if (config->uploadAsyncEnable) {
        put->localFile = localPath;
        put->offset = 0;
        put->length = partFill;
        checkPut(ctx, put);
        return;
    }
    // Sized by partFill and not by the file, which can be longer after reOpen took bytes back.
    std::string body(static_cast<size_t>(partFill), '\0');
    const int in = WcomFileUtil::openRegularFile(localPath->c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) {
        LOG(WARNING) << "Failed to open local file " << *localPath << " for upload";
        fail(ctx, "Failed to open local file for upload");
        return;
    }
    int64_t count = 0;
    while (count < partFill) {
        const ssize_t n = WcomFileUtil::readFile(in, body.data() + count, count, static_cast<size_t>(partFill - count));
        if (n <= 0) break;
        count += n;
    }
    WcomFileUtil::closeFile(in);
    // The bytes are in memory by now, so the file can go before the put, and it goes on a short
    // read too.
    if (deleteLocalFile) WcomFileUtil::deleteFile(localPath->c_str());
    if (count != partFill) {
        LOG(WARNING) << "Failed to read local file " << *localPath << " for upload, request length " << partFill
                     << ", result length " << count;
        fail(ctx, "Failed to read local file for upload");
        return;
    }
    put->data = body.data();
    put->length = count;
    checkPut(ctx, put);
}

// Puts the only part of a small object straight from its buffer page. The writer's own hold on the
// page is given up first; data and recovered keep the bytes readable until the put is done.
void WfsFileWriter::Impl::putArrayPart(const std::shared_ptr<WfsStoreHandleCtx>& ctx,
                                       const std::shared_ptr<WfsBePutRequest>& put) {
    auto buffer = arrayPart->getIOBuffer();
    const int64_t length = arrayPart->getLength();
    // Exactly the bytes written: a page holding fewer is a failure, never a shorter object.
    std::shared_ptr<WdoIOBuffer> recovered;
    int32_t code = 0;
    std::string message = length == partFill ? "" : "the part holds " + std::to_string(length) + " bytes";
    std::shared_ptr<WdoPageData> data;
    if (buffer && message.empty()) data = wdcstaging::arrayBlockBytes(buffer, 0, partFill, recovered, code, message);
    arrayPart->close();
    arrayPart.reset();
    // Remembered because buffer is released before the error message is chosen.
    const bool hadBuffer = buffer != nullptr;
    buffer.reset();
    if (!data) {
        // Only there if the page was spilled; nothing will read it again.
        WcomFileUtil::deleteFile(localPath->c_str());
        if (!hadBuffer) {
            fail(ctx, "Failed to get ArrayBlock buffer " + *localPath);
            return;
        }
        LOG(WARNING) << "array block not enough content dummyfile " << *localPath << " for upload, request length "
                     << partFill << ", result length " << length << ": " << message;
        fail(ctx, "Failed to read arrayBlock for upload");
        return;
    }
    // Points into data, which therefore has to stay alive until checkPut returns.
    put->data = data->data();
    put->length = partFill;
    checkPut(ctx, put);
    // Both are let go before the file is deleted, for the same reason as in closeLocal: a page
    // still held could be spilled to that name again.
    data.reset();
    recovered.reset();
    WcomFileUtil::deleteFile(localPath->c_str());
}

void WfsFileWriter::Impl::flush(const std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    if (failed) {
        ctx->setStatus(WfsStatus::IOError(kAlreadyFailed));
        return;
    }
    VLOG(1) << "Kvy writer close to " << wcomOrNull(path);
    if (!uploadId || uploadId->empty()) {
        // The part file must survive for reOpen.
        deleteLocalFile = false;
        simpleUpload(ctx);
        flushed = true;
        return;
    }
    // Parts already handed over cannot be folded into a single put, so flush drops the open part
    // and reports an error.
    removeLocal();
    ctx->setStatus(
        WfsStatus::IOError("Local file should be smaller than 8MB when needing to be return. Somthing wrong happened"));
}

// Finishes the object. closed is set only on success, and further calls then return without
// touching ctx.
void WfsFileWriter::Impl::close(const std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    if (closed) return;
    if (failed) {
        ctx->setStatus(WfsStatus::IOError(kAlreadyFailed));
        return;
    }
    VLOG(1) << "Kvy writer close to " << wcomOrNull(path);
    if (!uploadId || uploadId->empty()) {
        simpleUpload(ctx);
        closed = ctx->isOk();
        return;
    }
    // The last part may be shorter than kPartSize. None is open when the data ended exactly on a
    // boundary.
    if (partOpen()) {
        submitTask(ctx);
        if (!ctx->isOk()) {
            failed = true;
            abortUpload();
            return;
        }
    }
    waitForAllPartUploaded(ctx);
    if (!ctx->isOk()) failed = true;
    closed = ctx->isOk();
}

// Can be called from each failure path and from the destructor: without a started upload, or once
// it is settled, it does nothing.
void WfsFileWriter::Impl::abortUpload() {
    if (!uploadId || uploadId->empty() || uploadSettled || !backend) return;
    // Set before the request goes out, so the abort is sent at most once even if it fails; a
    // failure is only logged and leaves the caller's status alone.
    uploadSettled = true;
    // Parts not yet started need not go out at all.
    for (const auto& task : group->parts()->getTasks()) task->setSkip(true);
    auto request = std::make_shared<WfsBeAbortUploadRequest>(path, uploadId);
    request->options = options->getOperationOptions();
    auto status = backend->abortUpload(request);
    if (!status->ok()) {
        LOG(WARNING) << "Failed to abort upload " << wcomOrNull(path) << ", upload id " << *uploadId << ": "
                     << status->getMessage();
    }
}

// Waits for the background parts, then asks the store to join them. Each part must have ended
// without error and with its part info; otherwise the upload is aborted and no complete request is
// sent.
void WfsFileWriter::Impl::waitForAllPartUploaded(const std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    group->waitForTasksComplete(ctx);
    if (!ctx->isOk()) {
        abortUpload();
        return;
    }
    auto parts = std::make_shared<std::vector<std::shared_ptr<WdoObjectPartInfo>>>();
    for (const auto& task : group->parts()->getTasks()) {
        if (task->getErrorCode() != 0 || !task->getPartInfo()) {
            LOG(WARNING) << "Complete upload failed due to some part failed to upload to KVY: part "
                         << task->getPartNumber() << " of " << wcomOrNull(path);
            abortUpload();
            ctx->setStatus(WfsStatus::IOError(wcomOrNull(task->getErrorMessage())));
            return;
        }
        parts->push_back(task->getPartInfo());
    }
    auto request = std::make_shared<WfsBeCompleteUploadRequest>(path, uploadId, parts);
    request->options = options->getOperationOptions();
    auto status = backend->completeUpload(request);
    if (!status->ok()) {
        LOG(WARNING) << "Failed to complete upload " << wcomOrNull(path) << ", upload id " << *uploadId;
        abortUpload();
        ctx->setStatus(WfsStatus::IOError(status->getMessage()));
        return;
    }
    // Set before the checksum comparison: the upload no longer exists on the store, so a mismatch
    // must not lead to an abort.
    uploadSettled = true;
    if (options->getEnableCrc64() && wcomCheckCrc64(crc64, request->crc64) == WcomCheck::Fail) {
        const std::string client = std::to_string(crc64);
        ctx->setStatus(std::make_shared<WfsStatus>(WfsCode::ChecksumMismatch,
                                                   "WfsBeCompleteUploadRequest crc64 mismatch, [ClientChecksum]: " +
                                                       client + ", [ServerChecksum]: " + *request->crc64,
                                                   ""));
    }
}

// Continues the part file that flush left behind. With partFill at 5000000 and n at 1000000,
// partFill becomes 4000000 and the next write overwrites the file from that offset. partCounter
// stays as it is because this is still the same part.
void WfsFileWriter::Impl::reOpen(const std::shared_ptr<WfsStoreHandleCtx>& ctx, int64_t n) {
    if (arrayBlockEnable) {
        // A flushed array block's page went with its put: there is no part left to continue.
        LOG(ERROR) << "Failed to open existed local file " << wcomOrNull(localPath) << ", error code " << -1;
        ctx->setStatus(std::make_shared<WfsStatus>(WfsCode::IOError, "Failed to open existed local temp file", ""));
        return;
    }
    closed = false;
    deleteLocalFile = true;
    flushed = false;
    // At most the bytes of the kept part can be taken back; n equal to partFill starts it over
    // from offset 0.
    if (n < 0 || n > partFill) {
        ctx->setStatus(WfsStatus::IOError("Failed to seek existed local temp file to current position"));
        return;
    }
    // Opened without truncation so that the earlier bytes stay. If nothing was written before the
    // flush there is no localPath, and the call ends in the error below.
    fd = localPath ? WcomFileUtil::openRegularFile(localPath->c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC) : -1;
    if (fd < 0) {
        const int err = errno;
        LOG(ERROR) << "Failed to open existed local file " << wcomOrNull(localPath) << ", error code " << err;
        ctx->setStatus(std::make_shared<WfsStatus>(WfsCode::IOError, "Failed to open existed local temp file", ""));
        return;
    }
    // Later writes go to partFill and later puts send exactly partFill bytes, so what lies
    // beyond in the file is never sent.
    partFill -= n;
}

WfsFileWriter::Impl::~Impl() {
    // A writer dropped before its multipart upload ended leaves nothing open on the store.
    abortUpload();
    // Covers the files of parts that were handed over, while removeLocal below covers the part
    // opened last. The cast relies on the group holding only WfsBlockUploadTask objects.
    for (const auto& task : group->parts()->getTasks()) {
        auto block = std::static_pointer_cast<WfsBlockUploadTask>(task);
        if (block->getLocalPartFile()) WcomFileUtil::deleteFile(block->getLocalPartFile()->c_str());
    }
    removeLocal();
}

WfsFileWriter::WfsFileWriter(std::shared_ptr<WfsStoreConfig> config, std::shared_ptr<WfsCloudBackendService> service,
                             std::shared_ptr<std::string> path, std::shared_ptr<std::string> storageClass,
                             std::shared_ptr<WfsHttpOptions> options)
    : impl_(std::make_shared<Impl>(std::move(config), std::move(service), std::move(path), std::move(storageClass),
                                   std::move(options))) {}

void WfsFileWriter::write(const std::shared_ptr<WfsStoreHandleCtx>& ctx, const char* data, int64_t length) {
    impl_->write(ctx, data, length);
}
void WfsFileWriter::flush(const std::shared_ptr<WfsStoreHandleCtx>& ctx) { impl_->flush(ctx); }
void WfsFileWriter::close(const std::shared_ptr<WfsStoreHandleCtx>& ctx) { impl_->close(ctx); }
void WfsFileWriter::reOpen(const std::shared_ptr<WfsStoreHandleCtx>& ctx, int64_t n) { impl_->reOpen(ctx, n); }
uint64_t WfsFileWriter::getCrc64() const { return impl_->crc64; }
// reOpen does not change the checksum. A caller that takes bytes back has to set the value that
// matches the remaining bytes, or the final comparison will not hold.
void WfsFileWriter::setCrc64(uint64_t crc64) { impl_->crc64 = crc64; }
bool WfsFileWriter::isFlushed() const { return impl_->flushed; }
