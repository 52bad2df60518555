#include "wirax-cloud/core/io/WdcUploadTaskGroup.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomFileUtil.h"
#include "wirax-base/core/WcomResourceManager.h"
#include "wirax-cloud/ccapi/common/WdcStoreConfig.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/WdcUrl.h"
#include "wirax-cloud/core/object/WdcObjectHttpOptions.h"
#include "wirax-cloud/core/object/call/WdcUploadPartInnerCall.h"
#include "wirax-cloud/core/object/response/WdcUploadPartInnerResponse.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoMetricsService.h"
#include "wirax-store/core/WdoStatus.h"
#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"
#include "wirax-store/core/WdoStrUtil.h"
#include "wirax-store/core/memory/WdoIOBuffer.h"
#include "wirax-store/core/memory/WdoIOBufferService.h"

namespace {

using StringPtr = std::shared_ptr<std::string>;

std::string uploadText(const StringPtr& text) { return text ? *text : std::string("<null>"); }

WdoPartSendResult uploadFailure(int32_t code, std::string message) {
    return {code, std::make_shared<std::string>(std::move(message)), nullptr};
}

void countUploadPart(const StringPtr& label) {
    auto metrics = WdoStoreCore::getInstance().getMetricsService();
    if (metrics && metrics->getMetricsLevel() > 2) {
        metrics->incCounter(WDO_METRICS_DYNAMIC, "wiraxsdk_stream_uploadPart_count", {label ? *label : ""}, 1);
    }
}

// Reads exactly the task's range of its part file; the file is removed once its bytes are
// in memory when the task owns it.
WdoPartSendResult readUploadPart(const WdcUploadTask& task, StringPtr& data) {
    const auto& file = task.getLocalPartFile();
    WdcBlockletReader reader;
    if (reader.open(file) != 0) {
        const int err = errno;
        const std::string text = "Failed to open local file " + uploadText(file) + " for upload";
        LOG(WARNING) << text;
        return uploadFailure(4116, text + ". " + std::strerror(err));
    }
    data = std::make_shared<std::string>(static_cast<size_t>(task.getLength()), '\0');
    const int64_t count = reader.read(data->data(), task.getLocalFileOffset(), static_cast<uint64_t>(task.getLength()));
    reader.close();
    if (count != task.getLength()) {
        LOG(WARNING) << "Failed to read local file " << uploadText(file) << " for upload, request length "
                     << task.getLength() << ", result length " << count;
        return uploadFailure(4116, "Failed to read local file " + uploadText(file) + " for upload. ");
    }
    if (task.getDeleteLocalFile()) WcomFileUtil::deleteFile(file->c_str());
    return {};
}

// The outcome of one UploadPart exchange: its ETag, or the exchange's failure.
WdoPartSendResult partOutcome(const WdcUploadTask& task, WdcUploadPartInnerCall& call,
                              const std::shared_ptr<WdcStoreHandleCtx>& ctx, const StringPtr& path) {
    countUploadPart(task.getMetricsLabel());
    if (!ctx->isOk()) {
        LOG(WARNING) << "Failed to upload " << uploadText(task.getLocalPartFile()) << " to " << uploadText(path);
        auto message = ctx->getErrMsg();
        return uploadFailure(ctx->getStatus()->code, message ? *message : std::string("<null>"));
    }
    StringPtr etag = call.getResponse() ? call.getResponse()->getEtag() : nullptr;
    return WdoPartSendResult{0, nullptr, etag};
}

// Lets go of an in-memory part once its upload has ended, however it ended: the memory goes
// back to the pool, and a spill file the service may have written is removed.
struct ArrayPartRelease {
    explicit ArrayPartRelease(std::shared_ptr<WdcUploadTask> t) : task(std::move(t)) {}
    ArrayPartRelease(const ArrayPartRelease&) = delete;
    ArrayPartRelease& operator=(const ArrayPartRelease&) = delete;
    std::shared_ptr<WdcUploadTask> task;
    ~ArrayPartRelease() {
        const auto& block = task->getDataBlock();
        block->ioBuffer.reset();
        const auto& file = task->getLocalPartFile();
        if (task->getDeleteLocalFile() && file &&
            WdoStrUtil::endsWith(file->c_str(), WdcBlockletWriter::kArrayBlockSuffix)) {
            WcomFileUtil::deleteFile(file->c_str());
        }
    }
};

// A part held in a pooled page is sent from the page itself, without a copy.
fluxcoro::coro::Lazy<WdoPartSendResult> sendArrayPart(StringPtr path, std::shared_ptr<WdcUploadTask> task,
                                                      std::shared_ptr<WdcUrl> url) {
    const auto& file = task->getLocalPartFile();
    VLOG(99) << "upload by WDC_ARRAY_BLOCK_TYPE, localPartFile " << uploadText(file);
    auto buffer = task->getDataBlock()->ioBuffer;
    if (!buffer) co_return uploadFailure(1000, "Failed to get ArrayBlock buffer " + uploadText(file));
    if (!file || !WdoStrUtil::endsWith(file->c_str(), WdcBlockletWriter::kArrayBlockSuffix)) {
        LOG(WARNING) << "array block not enough content " << uploadText(file) << " for upload, _localFileOffset "
                     << task->getLocalFileOffset() << " _length " << task->getLength();
        co_return uploadFailure(4116, "array block not enough content " + uploadText(file) + " for upload.");
    }
    std::shared_ptr<WdoIOBuffer> recovered;
    int32_t code = 0;
    std::string message;
    // Held until the exchange ends: the bytes stay valid even if the page is dropped meanwhile.
    auto data =
        wdcstaging::arrayBlockBytes(buffer, task->getLocalFileOffset(), task->getLength(), recovered, code, message);
    if (!data) {
        if (code == 4116) {
            LOG(WARNING) << "array block not enough content " << uploadText(file) << " for upload, _localFileOffset "
                         << task->getLocalFileOffset() << " _length " << task->getLength() << ": " << message;
            co_return uploadFailure(4116, "array block not enough content " + uploadText(file) + " for upload.");
        }
        LOG(WARNING) << "Failed to recover arrayBlock";
        co_return uploadFailure(1000, "Failed to recover ArrayBlock buffer " + uploadText(file) + ": " + message);
    }
    {
        // Sent from memory from here on: spilling the page now would only cost a file write.
        auto stateCtx = std::make_shared<WdoHandleCtx>();
        WdoStoreCore::getInstance().getIOBufferService()->updateState(stateCtx, recovered ? recovered : buffer,
                                                                      WdoPage::UPLOADING, nullptr);
    }
    WdcUploadPartInnerCall call(task->getOptions());
    call.setBucket(url->bucket);
    call.setObject(url->objectPath);
    call.setUploadId(task->getUploadId());
    call.setPartNum(task->getPartNumber());
    call.setEncodingType(std::make_shared<std::string>("url"));
    call.setBodyView(
        std::string_view(data->data() + task->getLocalFileOffset(), static_cast<size_t>(task->getLength())));
    auto ctx = std::make_shared<WdcStoreHandleCtx>();
    co_await call.lazyExecute(ctx);
    co_return partOutcome(*task, call, ctx, path);
}

fluxcoro::coro::Lazy<WdoPartSendResult> sendObjectPart(StringPtr path, std::shared_ptr<WdoPartUploadTask> base) {
    auto task = std::static_pointer_cast<WdcUploadTask>(base);
    const auto& file = task->getLocalPartFile();
    const auto& block = task->getDataBlock();
    std::optional<ArrayPartRelease> release;
    if (block && block->kind == WdcUploadDataBlock::WDC_ARRAY_BLOCK_TYPE) release.emplace(task);
    auto url = std::make_shared<WdcUrl>(path);
    auto parseCtx = std::make_shared<WdcStoreHandleCtx>();
    url->init(parseCtx);
    if (!parseCtx->isOk()) {
        LOG(WARNING) << "Failed to upload " << uploadText(file) << " to " << uploadText(path);
        co_return uploadFailure(4112, "Invalid url for the path " + uploadText(path));
    }
    if (block && block->kind == WdcUploadDataBlock::WDC_ARRAY_BLOCK_TYPE) {
        co_return co_await sendArrayPart(path, task, url);
    }
    if (!block || !file) co_return uploadFailure(1000, "Failed to get ArrayBlock buffer " + uploadText(file));
    if (task->getLength() < 0 || task->getLocalFileOffset() < 0) {
        co_return uploadFailure(4116, "Failed to read local file " + uploadText(file) + " for upload. ");
    }
    WdcUploadPartInnerCall call(task->getOptions());
    call.setBucket(url->bucket);
    call.setObject(url->objectPath);
    call.setUploadId(task->getUploadId());
    call.setPartNum(task->getPartNumber());
    call.setEncodingType(std::make_shared<std::string>("url"));
    bool fromFile = false;
    // The S3 dialect takes a part only with its length, so a large part goes there as a
    // file body with Content-Length like a sent file; the Kvy dialect takes it chunked.
    const bool s3 = task->getOptions() && task->getOptions()->getObjectType() == WDC_OBJECT_TYPE_S3;
    if (task->getLength() > task->getLargePartThreshold() && !s3) {
        VLOG(99) << "Upload large part " << task->getPartNumber() << " of " << uploadText(path) << ", upload id "
                 << uploadText(task->getUploadId()) << " localpart " << uploadText(file) << " length "
                 << task->getLength();
        // A chunked body is the whole file from its start: a part that starts further in
        // would send the wrong bytes, so it is refused.
        if (task->getLocalFileOffset() != 0) {
            co_return uploadFailure(4116, "Cannot upload " + uploadText(file) + " chunked from offset " +
                                              std::to_string(task->getLocalFileOffset()));
        }
        call.setBodyWithLocalFile(file, task->getLength(), 0);
        call.setChunkedUpload(true);
        fromFile = true;
    } else if (task->isSendfile() || task->getLength() > task->getLargePartThreshold()) {
        VLOG(99) << "upload by WDC_DISK_BLOCK_TYPE, localPartFile " << uploadText(file);
        call.setBodyWithLocalFile(file, task->getLength(), static_cast<size_t>(task->getLocalFileOffset()));
        fromFile = true;
    } else {
        VLOG(99) << "upload by WDC_DISK_BLOCK_TYPE, localPartFile " << uploadText(file);
        StringPtr data;
        auto read = readUploadPart(*task, data);
        if (read.code != 0) co_return read;
        call.setBody(std::move(data));
    }
    auto ctx = std::make_shared<WdcStoreHandleCtx>();
    co_await call.lazyExecute(ctx);
    if (fromFile && task->getDeleteLocalFile()) WcomFileUtil::deleteFile(file->c_str());
    co_return partOutcome(*task, call, ctx, path);
}

}  // namespace

WdcUploadTask::WdcUploadTask(std::shared_ptr<WdcObjectHttpOptions> options, std::shared_ptr<WdcUploadDataBlock> block,
                             int64_t localFileOffset, bool deleteLocalFile, int32_t partNumber, int64_t length,
                             std::shared_ptr<std::string> uploadId, int64_t largePartThreshold,
                             std::weak_ptr<WdoPartUploadGroup> group, std::shared_ptr<std::string> metricsLabel)
    : WdoPartUploadTask(partNumber, length, std::move(uploadId), std::move(group)),
      options_(std::move(options)),
      block_(std::move(block)),
      localPartFile_(block_ ? block_->localPartFile : nullptr),
      localFileOffset_(localFileOffset),
      deleteLocalFile_(deleteLocalFile),
      largePartThreshold_(largePartThreshold),
      metricsLabel_(std::move(metricsLabel)) {}

WdcUploadTaskGroup::WdcUploadTaskGroup(std::shared_ptr<WdcStoreConfig> config, std::shared_ptr<std::string> path,
                                       int32_t maxUnfinishedTasks, int64_t largePartThreshold,
                                       std::shared_ptr<std::string> metricsLabel)
    : largePartThreshold_(largePartThreshold), metricsLabel_(std::move(metricsLabel)) {
    WdoPartUploadGroup::Settings settings;
    settings.async = config && config->uploadAsyncEnable;
    settings.sendfile = config && config->uploadSendfileEnable;
    settings.maxPendingTasks = maxUnfinishedTasks;
    if (settings.async) {
        settings.controller = WcomResourceManager::Instance().getUploadCoroutineController();
    } else {
        settings.pool = WcomResourceManager::Instance().getUploadThreadPool();
    }
    auto sender = [path](std::shared_ptr<WdoPartUploadTask> task) { return sendObjectPart(path, std::move(task)); };
    group_ = std::make_shared<WdoPartUploadGroup>(std::move(path), std::move(settings), std::move(sender));
}

void WdcUploadTaskGroup::submitTask(std::shared_ptr<WdcObjectHttpOptions> options,
                                    std::shared_ptr<WdcUploadDataBlock> block, int32_t partNumber, int64_t length,
                                    std::shared_ptr<std::string> uploadId) {
    submitTask(std::move(options), std::move(block), 0, true, partNumber, length, std::move(uploadId));
}

void WdcUploadTaskGroup::submitTask(std::shared_ptr<WdcObjectHttpOptions> options,
                                    std::shared_ptr<WdcUploadDataBlock> block, int64_t localFileOffset,
                                    bool deleteLocalFile, int32_t partNumber, int64_t length,
                                    std::shared_ptr<std::string> uploadId) {
    VLOG(99) << "Submit kvy upload task for part number " << partNumber << ", length " << length
             << " largePartThreshold " << largePartThreshold_;
    group_->submitTask(std::make_shared<WdcUploadTask>(std::move(options), std::move(block), localFileOffset,
                                                       deleteLocalFile, partNumber, length, std::move(uploadId),
                                                       largePartThreshold_, group_, metricsLabel_));
}

void WdcUploadTaskGroup::waitForTasksComplete(const std::shared_ptr<WdoStoreHandleCtx>& ctx) {
    std::string message;
    const bool waited = group_->waitForTasksComplete(message);
    // The shared wait does not look again at a task that failed while it was waited for:
    // every task's outcome is looked at here, so no failed part passes for a finished one.
    if (auto failed = group_->firstFailedTask()) {
        ctx->setError(failed->getErrorCode(),
                      failed->getErrorMessage() ? failed->getErrorMessage() : std::make_shared<std::string>("<null>"));
        return;
    }
    if (!waited) ctx->setError(kWaitTimeout, "Wait upload timeout");
}
