#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomAnswerCheck.h"
#include "wirax-base/core/WcomCrc64.h"
#include "wirax-base/core/WcomFileUtil.h"
#include "wirax-base/core/WcomPrivateTmpDirs.h"
#include "wirax-cloud/ccapi/common/WdcStoreConfig.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/WdcUrl.h"
#include "wirax-cloud/core/io/WdcObjectCommitData.h"
#include "wirax-cloud/core/io/WdcObjectWriters.h"
#include "wirax-cloud/core/io/WdcPartStaging.h"
#include "wirax-cloud/core/io/WdcUploadTaskGroup.h"
#include "wirax-cloud/core/object/WdcObjectHttpOptions.h"
#include "wirax-cloud/core/object/call/WdcAbortMultipartUploadInnerCall.h"
#include "wirax-cloud/core/object/call/WdcCompleteMultipartUploadInnerCall.h"
#include "wirax-cloud/core/object/call/WdcDeleteObjectInnerCall.h"
#include "wirax-cloud/core/object/call/WdcInitiateMultipartUploadInnerCall.h"
#include "wirax-cloud/core/object/call/WdcPutObjectInnerCall.h"
#include "wirax-cloud/core/object/response/WdcCompleteMultipartUploadInnerResponse.h"
#include "wirax-cloud/core/object/response/WdcInitiateMultipartUploadInnerResponse.h"
#include "wirax-cloud/core/object/response/WdcPutObjectInnerResponse.h"
#include "wirax-store/core/WdoGetFinalizeReplyResult.h"
#include "wirax-store/core/WdoMetricsService.h"
#include "wirax-store/core/WdoStatus.h"
#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"
#include "wirax-store/core/memory/WdoIOBuffer.h"

namespace {

using StringPtr = std::shared_ptr<std::string>;

std::string cwText(const StringPtr& text) { return text ? *text : std::string("<null>"); }

StringPtr cwStr(std::string text) { return std::make_shared<std::string>(std::move(text)); }

StringPtr cwStatusMessage(const std::shared_ptr<WdoStoreHandleCtx>& ctx) {
    auto message = ctx->getErrMsg();
    return message ? message : cwStr("<null>");
}

}  // namespace

WdcCommonWriter::WdcCommonWriter(std::shared_ptr<WdcObjectHttpOptions> options, std::shared_ptr<WdcStoreConfig> config,
                                 int64_t largePartThreshold, int64_t estimatedMaxFileLength, bool forbidOverwrite)
    : options_(std::move(options)),
      config_(std::move(config)),
      largePartThreshold_(largePartThreshold),
      estimatedMaxFileLength_(estimatedMaxFileLength),
      forbidOverwrite_(forbidOverwrite) {
    if (config_) {
        configuredBlockletMb_ = config_->blockletSizeMb;
        maxUnfinishedTasks_ = config_->uploadMaxPendingTasksPerStream;
    }
    // A part size out of range is refused by init; the shift is never made with it.
    if (configuredBlockletMb_ > 0 && configuredBlockletMb_ <= kMaxBlockletSizeMb) {
        blockletSize_ = getWdcBlockletSize(configuredBlockletMb_ << 20, estimatedMaxFileLength_);
    }
    std::vector<StringPtr> configured;
    if (config_) {
        if (auto dirs = config_->getTmpDataDirs()) configured = *dirs;
    }
    if (configured.empty()) configured.push_back(cwStr("/tmp/"));
    tmpDirs_ = WcomPrivateTmpDirs::below(configured);
}

WdcCommonWriter::~WdcCommonWriter() {
    // A writer dropped without a close leaves nothing behind: no open upload, no part file.
    if (!closed_) {
        abortUpload();
        dropStaging();
        cleanUp();
    }
}

int64_t WdcCommonWriter::getWdcBlockletSize(int64_t blockletSize, int64_t fileSizeHint) {
    if (fileSizeHint <= 0) return blockletSize;
    int64_t granule = 1;
    if (fileSizeHint >= 19998) {
        const int64_t least = fileSizeHint / 9999;
        while (granule < least) granule <<= 1;
    }
    return std::max(blockletSize, granule);
}

bool WdcCommonWriter::crcApplies() const {
    return options_ && options_->getEnableCrc64() && options_->getObjectType() == WDC_OBJECT_TYPE_KVY;
}

WdcCommonWriter::StringPtr WdcCommonWriter::getLocalPath() const { return blockletWriter_ ? localPath_ : nullptr; }

void WdcCommonWriter::fail(const Ctx& ctx, int code, const std::string& message) {
    failed_ = true;
    ctx->setError(code, cwStr(message));
    abortUpload();
    dropStaging();
}

void WdcCommonWriter::failFrom(const Ctx& ctx, const Ctx& source) {
    fail(ctx, source->getStatus()->code, *cwStatusMessage(source));
}

void WdcCommonWriter::countPut() const {
    auto metrics = WdoStoreCore::getInstance().getMetricsService();
    if (metrics && metrics->getMetricsLevel() > 2) {
        metrics->incCounter(WDO_METRICS_DYNAMIC, "wiraxsdk_stream_putObject_count",
                            {metricsLabel_ ? *metricsLabel_ : ""}, 1);
    }
}

void WdcCommonWriter::init(Ctx ctx, StringPtr path, StringPtr storageClass, StringPtr checksum2, bool /*createParent*/,
                           StringPtr metricsLabel) {
    if (initialized_) {
        ctx->setError(WdoCode::InvalidParameter, "WobjCommonWriter is initialized once only.");
        return;
    }
    initialized_ = true;
    if (!path || path->empty()) {
        failed_ = true;
        ctx->setError(WdoCode::InvalidParameter, "WobjCommonWriter path is empty.");
        return;
    }
    path_ = path;
    shownPath_ = cwStr(WdcObjectCommitData::withoutUserInfo(*path));
    metricsLabel_ = std::move(metricsLabel);
    if (configuredBlockletMb_ <= 0 || configuredBlockletMb_ > kMaxBlockletSizeMb) {
        failed_ = true;
        ctx->setError(WdoCode::InvalidParameter,
                      cwStr("Invalid blocklet.size.mb " + std::to_string(configuredBlockletMb_) +
                            ": a part holds 1 to " + std::to_string(kMaxBlockletSizeMb) + " MiB"));
        return;
    }
    if (maxUnfinishedTasks_ <= 0) {
        failed_ = true;
        ctx->setError(WdoCode::InvalidParameter,
                      cwStr("Invalid upload.max.pending.tasks.per.stream " + std::to_string(maxUnfinishedTasks_)));
        return;
    }
    auto url = std::make_shared<WdcUrl>(path);
    auto parseCtx = std::make_shared<WdcStoreHandleCtx>();
    url->init(parseCtx);
    if (!parseCtx->isOk()) {
        failed_ = true;
        ctx->setError(WdoCode::InvalidParameter, "WobjCommonWriter path is empty.");
        return;
    }
    storageClass_ = std::move(storageClass);
    checksum2_ = checksum2 ? checksum2 : cwStr("");
    urlText_ = cwStr(WdcObjectCommitData::withoutUserInfo(*url->toString()));
    bucket_ = url->bucket;
    objectKey_ = url->objectPath;
    localFilePrefix_ = "object-tmp-" + wdcstaging::safeFileLabel(metricsLabel_) + "-" +
                       std::to_string(CommonTimer::currentTimeMillis()) + "-";
    arrayBlockEnabled_ = config_ && config_->arrayBlockEnable;
    group_ = std::make_shared<WdcUploadTaskGroup>(config_, urlText_, maxUnfinishedTasks_, largePartThreshold_,
                                                  metricsLabel_);
    initTempWriter(ctx);
    if (!ctx->isOk()) {
        failed_ = true;
        return;
    }
    if (blockletSize_ != 8388608) {
        LOG(INFO) << "Adjusted blockletSize for " << *shownPath_ << ", new blockletSize " << blockletSize_;
    }
    VLOG(99) << "Sdk common writer initialized successfully for " << *urlText_ << ", storageClass "
             << cwText(storageClass_) << ", checksum2 " << cwText(checksum2);
}

void WdcCommonWriter::initTempWriter(const Ctx& ctx) {
    const size_t n = tmpDirs_ ? tmpDirs_->size() : 0;
    std::string tried = "<null>";
    if (n > 0) {
        const size_t start = static_cast<size_t>(CommonTimer::currentTimeMillis()) % n;
        for (size_t i = 0; i < n; ++i) {
            const size_t d = (start + i) % n;
            auto writer = std::make_shared<WdcBlockletWriter>();
            // An array block's name is where the IO buffer service may spill its page.
            auto local = cwStr(*(*tmpDirs_)[d] + "/" + localFilePrefix_ + std::to_string(partCount_) +
                               (arrayBlockEnabled_ ? WdcBlockletWriter::kArrayBlockSuffix : ""));
            VLOG(99) << "Start writing local path " << *local;
            tried = *local;
            if (writer->open(local, blockletSize_) == 0) {
                blockletWriter_ = std::move(writer);
                localPath_ = std::move(local);
                ++partCount_;
                bytesInPart_ = 0;
                return;
            }
            LOG(WARNING) << "Failed to open local path " << *local << ", maybe disk error.";
        }
    }
    ctx->setError(4115, cwStr("Failed to open any temp file for  " + cwText(shownPath_) +
                              ", maybe disk error. Please check local path or config, such as " + tried));
}

// A writer takes bytes only while it is open and sound, and only bytes that exist.
bool WdcCommonWriter::acceptsData(const Ctx& ctx, const char* data, int64_t len, const char* what) const {
    if (failed_ || !initialized_) {
        ctx->setError(kAlreadyFailedCode, kAlreadyFailedMessage);
        return false;
    }
    if (closed_) {
        ctx->setError(WdoCode::NotSupported, "Writer has already been closed");
        return false;
    }
    if (len < 0 || (len > 0 && data == nullptr)) {
        ctx->setError(WdoCode::InvalidArgument,
                      cwStr(std::string("Invalid ") + what + " length " + std::to_string(len)));
        return false;
    }
    return true;
}

void WdcCommonWriter::write(Ctx ctx, const char* data, int64_t len) {
    if (!acceptsData(ctx, data, len, "write")) return;
    // Bytes written around a direct upload would be lost or would overwrite it.
    if (directUploaded_) {
        ctx->setError(WdoCode::NotSupported, "Cannot write to a stream that was uploaded directly");
        return;
    }
    if (group_->parts()->anyTaskFailed()) {
        if (auto task = group_->parts()->firstFailedTask()) {
            fail(ctx, task->getErrorCode(), cwText(task->getErrorMessage()));
            return;
        }
    }
    int64_t position = 0;
    while (len - position > 0) {
        if (!blockletWriter_) {
            initTempWriter(ctx);
            if (!ctx->isOk()) {
                fail(ctx, ctx->getStatus()->code, *cwStatusMessage(ctx));
                return;
            }
        }
        const int64_t remaining = len - position;
        const int64_t chunk = bytesInPart_ + remaining <= blockletSize_ ? remaining : blockletSize_ - bytesInPart_;
        doWrite(ctx, data + position, chunk);
        if (!ctx->isOk()) {
            if (!failed_) fail(ctx, ctx->getStatus()->code, *cwStatusMessage(ctx));
            return;
        }
        position += chunk;
    }
    totalWritten_ += static_cast<uint64_t>(len);
    if (crcApplies()) crc64_ = WcomCrc64::CalcCrc(crc64_, data, static_cast<uint64_t>(len));
    VLOG(99) << "Sdk common writer write " << len << " bytes to " << *urlText_;
}

void WdcCommonWriter::doWrite(const Ctx& ctx, const char* data, int64_t len) {
    if (blockletWriter_->write(data, static_cast<uint64_t>(len)) != 0) {
        fail(ctx, 4115, "Failed to write local path " + cwText(localPath_) + ", maybe disk error");
        return;
    }
    bytesInPart_ += len;
    if (bytesInPart_ >= blockletSize_) {
        submitTask(ctx);
        bytesInPart_ = 0;
    }
}

void WdcCommonWriter::submitTask(const Ctx& ctx) {
    if (!blockletWriter_) return;
    auto block = std::make_shared<WdcUploadDataBlock>();
    block->kind = blockletWriter_->isArrayBlock() ? WdcUploadDataBlock::WDC_ARRAY_BLOCK_TYPE
                                                  : WdcUploadDataBlock::WDC_DISK_BLOCK_TYPE;
    block->localPartFile = localPath_;
    // Taken before the close, which lets go of the writer's own reference.
    block->ioBuffer = blockletWriter_->getIOBuffer();
    if (blockletWriter_->close() != 0) {
        fail(ctx, 4115, "Failed to close local path " + cwText(localPath_) + ", maybe disk error");
        return;
    }
    blockletWriter_.reset();
    tryToInitUploadId(ctx);
    if (!ctx->isOk()) {
        // The part never reached a task, so its memory and its file are ours to let go of
        // (the memory first: a page still held could be spilled again after the removal).
        block->ioBuffer.reset();
        WcomFileUtil::deleteFile(localPath_->c_str());
        failed_ = true;
        return;
    }
    group_->submitTask(options_, block, static_cast<int32_t>(partCount_), bytesInPart_, uploadId_);
}

bool WdcCommonWriter::parseUrlText(const Ctx& ctx) {
    auto url = std::make_shared<WdcUrl>(urlText_);
    auto parseCtx = std::make_shared<WdcStoreHandleCtx>();
    url->init(parseCtx);
    if (parseCtx->isOk()) return true;
    ctx->setError(parseCtx->getStatus()->code, cwStatusMessage(parseCtx));
    return false;
}

void WdcCommonWriter::tryToInitUploadId(const Ctx& ctx) {
    if (uploadId_) return;
    uploadId_ = cwStr("");
    if (!parseUrlText(ctx)) return;
    WdcInitiateMultipartUploadInnerCall call(options_);
    call.setBucket(bucket_);
    call.setObject(objectKey_);
    if (storageClass_ && !storageClass_->empty()) call.setStorageClass(storageClass_);
    if (checksum2_ && !checksum2_->empty()) call.setChecksum(checksum2_);
    call.setForbidOverwrite(forbidOverwrite_);
    auto callCtx = std::make_shared<WdcStoreHandleCtx>();
    call.execute(callCtx);
    if (!callCtx->isOk() || !call.getResponse() || !call.getResponse()->getUploadId() ||
        call.getResponse()->getUploadId()->empty()) {
        LOG(WARNING) << "Failed to init upload " << cwText(objectKey_);
        if (callCtx->isOk()) {
            ctx->setError(WdoCode::IOError, "InitiateMultipartUpload gave no upload id");
        } else {
            ctx->setError(callCtx->getStatus()->code, cwStatusMessage(callCtx));
        }
        return;
    }
    uploadId_ = call.getResponse()->getUploadId();
}

// Nothing is made durable before close; a failed writer says so, so that no caller takes the
// flush for a sound stream.
void WdcCommonWriter::flush(Ctx ctx) {
    if (failed_) ctx->setError(kAlreadyFailedCode, kAlreadyFailedMessage);
}

void WdcCommonWriter::directUpload(Ctx ctx, const char* data, int64_t len) {
    if (!acceptsData(ctx, data, len, "upload")) return;
    // One object, one way in: a direct upload would replace what was written, or be
    // replaced by it at close.
    if (totalWritten_ > 0 || directUploaded_ || (uploadId_ && !uploadId_->empty())) {
        ctx->setError(WdoCode::NotSupported, "Cannot upload directly to a stream that was written to");
        return;
    }
    VLOG(99) << "Sdk common writer direct upload to " << *urlText_;
    const uint64_t before = crc64_;
    if (crcApplies()) crc64_ = WcomCrc64::CalcCrc(crc64_, data, static_cast<uint64_t>(len));
    tryDirectUpload(ctx, {data, len, nullptr});
    if (!ctx->isOk()) {
        crc64_ = before;
        failed_ = true;
        dropStaging();
        return;
    }
    directUploaded_ = true;
    VLOG(99) << "Sdk common writer direct uploaded " << len << " bytes to " << *urlText_;
}

void WdcCommonWriter::tryDirectUpload(const Ctx& ctx, const DirectUploadRequest& request) {
    if (!parseUrlText(ctx)) return;
    WdcPutObjectInnerCall call(options_);
    call.setBucket(bucket_);
    call.setObject(objectKey_);
    if (request.localFile) {
        call.setBodyWithLocalFile(request.localFile, request.length, 0);
    } else {
        call.setBodyView(std::string_view(request.data ? request.data : "", static_cast<size_t>(request.length)));
    }
    if (storageClass_ && !storageClass_->empty()) call.setStorageClass(storageClass_);
    if (checksum2_ && !checksum2_->empty()) call.setChecksum(checksum2_);
    call.setForbidOverwrite(forbidOverwrite_);
    auto callCtx = std::make_shared<WdcStoreHandleCtx>();
    call.execute(callCtx);
    countPut();
    if (!callCtx->isOk()) {
        ctx->setError(callCtx->getStatus()->code, cwStatusMessage(callCtx));
        return;
    }
    settle(ctx, callCtx->getRequestId(), "PutObject", settledFrom(call.getResponse()), nullptr);
}

void WdcCommonWriter::close(Ctx ctx, bool complete) {
    if (closed_) {
        // The first close settled the object; a second one reports that outcome again
        // and never sends anything (an empty PUT would replace the data).
        if (closeCode_ != 0) ctx->setError(closeCode_, closeMessage_);
        return;
    }
    if (failed_ || !initialized_) {
        ctx->setError(kAlreadyFailedCode, kAlreadyFailedMessage);
        abortUpload();
        dropStaging();
        return;
    }
    if (complete) {
        closeComplete(ctx);
    } else {
        flushAllMultipartUploadParts(ctx);
    }
    closed_ = true;
    if (!ctx->isOk()) {
        failed_ = true;
        abortUpload();
        dropStaging();
        cleanUp();
        closeCode_ = ctx->getStatus()->code;
        closeMessage_ = cwStatusMessage(ctx);
    }
}

void WdcCommonWriter::closeComplete(const Ctx& ctx) {
    VLOG(99) << "Sdk common writer close to " << *urlText_ << " useSLD "
             << (options_ && options_->isSecondLevelDomain() ? 1 : 0);
    if (uploadId_ && !uploadId_->empty()) {
        submitTask(ctx);
        if (ctx->isOk()) waitForAllPartUploaded(ctx);
        return;
    }
    if (directUploaded_) {
        dropStaging();
        return;
    }
    if (blockletWriter_) {
        putSinglePart(ctx);
        return;
    }
    tryDirectUpload(ctx, {nullptr, 0, nullptr});
}

void WdcCommonWriter::putSinglePart(const Ctx& ctx) {
    const auto local = localPath_;
    const int64_t length = bytesInPart_;
    if (blockletWriter_->isArrayBlock()) {
        putSingleArrayPart(ctx);
        return;
    }
    if (blockletWriter_->close() != 0) {
        ctx->setError(4115, cwStr("Failed to close local path " + cwText(local) + ", maybe disk error"));
        return;
    }
    blockletWriter_.reset();
    if (config_ && config_->uploadSendfileEnable) {
        tryDirectUpload(ctx, {nullptr, length, local});
        WcomFileUtil::deleteFile(local->c_str());
        return;
    }
    WdcBlockletReader reader;
    if (reader.open(local) != 0) {
        WcomFileUtil::deleteFile(local->c_str());
        ctx->setError(4116, cwStr("Failed to open local path " + *local + " for upload"));
        return;
    }
    std::string body(static_cast<size_t>(length), '\0');
    const int64_t count = reader.read(body.data(), static_cast<uint64_t>(length));
    reader.close();
    WcomFileUtil::deleteFile(local->c_str());
    // Exactly the staged bytes: a short read-back would send a truncated object.
    if (count != length) {
        ctx->setError(4116, cwStr("Failed to read local path " + *local + " for upload, request length " +
                                  std::to_string(length) + ", result length " + std::to_string(count)));
        return;
    }
    tryDirectUpload(ctx, {body.data(), length, nullptr});
}

void WdcCommonWriter::putSingleArrayPart(const Ctx& ctx) {
    const auto local = localPath_;
    auto buffer = blockletWriter_->getIOBuffer();
    if (!buffer) {
        ctx->setError(4115, cwStr("Failed to get ArrayBlock buffer " + cwText(local)));
        return;
    }
    std::shared_ptr<WdoIOBuffer> recovered;
    int32_t code = 0;
    std::string message;
    // Exactly the bytes written: a page holding fewer is a failure, never a shorter object.
    auto data = wdcstaging::arrayBlockBytes(buffer, 0, bytesInPart_, recovered, code, message);
    if (blockletWriter_->close() != 0) {
        ctx->setError(4115, cwStr("Failed to close local path " + cwText(local) + ", maybe disk error"));
        return;
    }
    blockletWriter_.reset();
    buffer.reset();
    if (!data) {
        recovered.reset();
        WcomFileUtil::deleteFile(local->c_str());
        ctx->setError(code, cwStr(message));
        return;
    }
    tryDirectUpload(ctx, {data->data(), bytesInPart_, nullptr});
    recovered.reset();
    // Only there if the page was spilled; the buffer is gone, so nothing spills it again.
    WcomFileUtil::deleteFile(local->c_str());
}

void WdcCommonWriter::waitForAllPartUploaded(const Ctx& ctx) {
    group_->waitForTasksComplete(ctx);
    if (!ctx->isOk()) return;
    auto parts = std::make_shared<WdcCompleteMultipartUploadInnerCall::PartList>();
    for (const auto& task : group_->parts()->getTasks()) {
        if (task->getErrorCode() != 0) {
            LOG(WARNING) << "Complete upload failed due to some part failed to upload to KVY: part "
                         << task->getPartNumber() << " of " << cwText(objectKey_);
            ctx->setError(task->getErrorCode(), task->getErrorMessage() ? task->getErrorMessage() : cwStr("<null>"));
            return;
        }
        parts->push_back(task->getPartInfo());
    }
    if (!parseUrlText(ctx)) return;
    WdcCompleteMultipartUploadInnerCall call(options_);
    call.setBucket(bucket_);
    call.setObject(objectKey_);
    call.setUploadId(uploadId_);
    call.setParts(parts);
    call.setForbidOverwrite(forbidOverwrite_);
    auto callCtx = std::make_shared<WdcStoreHandleCtx>();
    call.execute(callCtx);
    if (!callCtx->isOk()) {
        LOG(WARNING) << "Failed to complete upload " << cwText(objectKey_) << ", upload id " << cwText(uploadId_);
        ctx->setError(callCtx->getStatus()->code, cwStatusMessage(callCtx));
        return;
    }
    uploadSettled_ = true;
    completed_ = true;
    settle(ctx, callCtx->getRequestId(), "CompleteMultipartUpload", settledFrom(call.getResponse()), uploadId_);
}

void WdcCommonWriter::flushAllMultipartUploadParts(const Ctx& ctx) {
    if (!blockletWriter_ && !(uploadId_ && !uploadId_->empty())) {
        // Nothing staged and no upload (a direct upload took the object): no part to leave.
        ctx->setError(WdoCode::NotSupported, "No multipart upload to leave open");
        return;
    }
    submitTask(ctx);
    if (!ctx->isOk()) return;
    VLOG(99) << "Sdk common writer flush multipart upload to " << *urlText_;
    group_->waitForTasksComplete(ctx);
    if (!ctx->isOk()) return;
    auto reply = std::make_shared<WdoGetFinalizeReplyResult>();
    reply->uploadId = uploadId_;
    reply->checksum = cwStr(std::to_string(crc64_));
    for (const auto& task : group_->parts()->getTasks()) {
        if (task->getErrorCode() != 0) {
            LOG(WARNING) << "Complete upload failed due to some part failed to upload to KVY: part "
                         << task->getPartNumber() << " of " << cwText(objectKey_);
            ctx->setError(task->getErrorCode(), task->getErrorMessage() ? task->getErrorMessage() : cwStr("<null>"));
            return;
        }
        if (!task->getPartInfo()) {
            ctx->setError(WdoCode::IOError, cwStr("Part " + std::to_string(task->getPartNumber()) + " has no record"));
            return;
        }
        auto info = std::make_shared<WdoObjectPartInfo>(*task->getPartInfo());
        reply->parts->push_back(std::move(info));
    }
    finalizeReply_ = std::move(reply);
    // The open upload now belongs to whoever commits it.
    uploadSettled_ = true;
}

void WdcCommonWriter::abortUpload() {
    if (uploadSettled_ || !uploadId_ || uploadId_->empty()) return;
    uploadSettled_ = true;
    WdcAbortMultipartUploadInnerCall call(options_);
    call.setBucket(bucket_);
    call.setObject(objectKey_);
    call.setUploadId(uploadId_);
    auto callCtx = std::make_shared<WdcStoreHandleCtx>();
    call.execute(callCtx);
    if (!callCtx->isOk()) {
        LOG(WARNING) << "Failed to abort upload " << cwText(objectKey_) << ", upload id " << cwText(uploadId_) << ": "
                     << *cwStatusMessage(callCtx);
    }
}

void WdcCommonWriter::abortOpenUpload() {
    if (completed_) return;
    uploadSettled_ = false;
    abortUpload();
}

void WdcCommonWriter::settle(const Ctx& ctx, StringPtr requestId, const char* callName, const Settled& object,
                             StringPtr uploadId) {
    const std::string client = std::to_string(crc64_);
    if (crcApplies()) {
        const StringPtr& server = object.checksumCrc64;
        switch (wcomCheckCrc64(crc64_, server)) {
            case WcomCheck::Fail:
                // The store holds bytes other than those written: they must not stay visible.
                deleteMismatchedObject();
                ctx->setError(1005, cwStr(std::string(callName) + " crc64 mismatch, [ClientChecksum]: " + client +
                                          ", [ServerChecksum]: " + *server));
                return;
            case WcomCheck::Unknown:
                // An answer without a CRC-64 (or with two) shows nothing wrong with the object:
                // the write goes on as with a store that gives none.
                VLOG(2) << callName << " of " << cwText(urlText_) << " answered no single CRC-64; not checked";
                break;
            case WcomCheck::Pass:
                break;
        }
    }
    auto reply = std::make_shared<WdoGetFinalizeReplyResult>();
    reply->requestId = std::move(requestId);
    reply->uploadId = std::move(uploadId);
    reply->etag = object.etag;
    reply->versionId = object.versionId;
    reply->checksumCrc64 = object.checksumCrc64;
    if (crcApplies()) reply->checksum = cwStr(client);
    finalizeReply_ = std::move(reply);
}

void WdcCommonWriter::deleteMismatchedObject() {
    WdcDeleteObjectInnerCall call(options_);
    call.setBucket(bucket_);
    call.setObject(objectKey_);
    auto callCtx = std::make_shared<WdcStoreHandleCtx>();
    call.execute(callCtx);
    if (!callCtx->isOk()) {
        LOG(WARNING) << "Failed to delete " << cwText(urlText_)
                     << " after a crc64 mismatch: " << *cwStatusMessage(callCtx);
    }
}

void WdcCommonWriter::dropStaging() {
    if (!blockletWriter_) return;
    blockletWriter_->close();
    blockletWriter_.reset();
    if (localPath_) WcomFileUtil::deleteFile(localPath_->c_str());
}

void WdcCommonWriter::cleanUp() {
    if (!group_) return;
    const auto tasks = group_->parts()->getTasks();
    for (const auto& base : tasks) {
        auto task = std::static_pointer_cast<WdcUploadTask>(base);
        if (task->getLocalPartFile()) WcomFileUtil::deleteFile(task->getLocalPartFile()->c_str());
    }
}

std::shared_ptr<WdoGetFinalizeReplyResult> WdcCommonWriter::getFinalizeReply() {
    return finalizeReply_ ? finalizeReply_ : std::make_shared<WdoGetFinalizeReplyResult>();
}
