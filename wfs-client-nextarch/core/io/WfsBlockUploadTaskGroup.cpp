/*
 * Sends the parts of one block object, taking each part's bytes from a memory page, from a local
 * file read into memory, or from a file range the request names. submitTask wraps a data block and
 * its range in a task for the part group, which was given sendPart as its sender. sendPart gathers
 * the bytes, awaits the backend's upload and answers with a code, a message and an etag, giving up
 * the page and the files the task owns on the way. waitForTasksComplete then turns a failed group
 * into a status on the handle context.
 */
#include "wfs-client-nextarch/core/io/WfsBlockUploadTaskGroup.h"

#include <optional>
#include <utility>

#include "wfs-client-nextarch/ccapi/common/WfsStoreConfig.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/core/http/WfsHttpOptions.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsCloudBackendService.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsKvyBackend.h"
#include "wfs-common-nextarch/core/io/WfsLocalFileInputStream.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomFileUtil.h"
#include "wirax-base/core/WcomResourceManager.h"
#include "wirax-cloud/core/io/WdcPartStaging.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/memory/WdoIOBuffer.h"
#include "wirax-store/core/memory/WdoIOBufferService.h"
#include "wirax-store/core/memory/WdoPage.h"

namespace {

using StringPtr = std::shared_ptr<std::string>;

std::string partFileText(const StringPtr& text) { return text ? *text : std::string("<null>"); }

WdoPartSendResult partFailure(int32_t code, std::string message) {
    return {code, std::make_shared<std::string>(std::move(message)), nullptr};
}

// Reads the task's range of its local part file into memory, then deletes the file when the
// task owns it. The bytes themselves are never logged: they are the user's data.
WdoPartSendResult readPart(const WfsBlockUploadTask& task, StringPtr& data) {
    const auto& file = task.getLocalPartFile();
    WfsLocalFileInputStream input;
    if (input.open(file) != 0) {
        LOG(WARNING) << "Failed to open local file " << partFileText(file) << " for upload";
        return partFailure(4115, "Failed to open local file " + partFileText(file) + " for upload");
    }
    if (input.seekTo(task.getLocalFileOffset()) != 0) {
        const std::string message =
            "Failed to seek to " + std::to_string(task.getLocalFileOffset()) + " for local file " + partFileText(file);
        LOG(WARNING) << message;
        return partFailure(4116, message);
    }
    data = std::make_shared<std::string>(static_cast<size_t>(task.getLength()), '\0');
    const int64_t count = input.read(data->data(), static_cast<uint64_t>(task.getLength()));
    input.close();
    // A short read fails the part: a count of 60 for a part of 100 bytes gives 4116 rather than a
    // part that ends in 40 zero bytes.
    if (count != task.getLength()) {
        LOG(WARNING) << "Failed to read local file " << partFileText(file) << " for upload, request length "
                     << task.getLength() << ", result length " << count;
        return partFailure(4116, "Failed to read local file " + partFileText(file) + " for upload");
    }
    // Reached only once the whole range is in memory; the failure returns above leave the file on
    // disk. The send that follows needs only `data`.
    if (task.getDeleteLocalFile()) WcomFileUtil::deleteFile(file->c_str());
    return {};
}

// The array part's page goes back to the pool once its send has ended, and the page's spill
// file (there only if the pool spilled the page) goes with it.
struct ArrayPartRelease {
    explicit ArrayPartRelease(std::shared_ptr<WfsBlockUploadTask> t) : task(std::move(t)) {}
    ArrayPartRelease(const ArrayPartRelease&) = delete;
    ArrayPartRelease& operator=(const ArrayPartRelease&) = delete;
    ~ArrayPartRelease() {
        // Drops the data block's own reference; a page or rebuilt buffer the send still holds
        // lives until its holder goes. The block must not be null here, which sendPart checks
        // before it makes the guard.
        task->getDataBlock()->buffer.reset();
        const auto& file = task->getLocalPartFile();
        if (task->getDeleteLocalFile() && file && file->ends_with(WdcBlockletWriter::kArrayBlockSuffix)) {
            WcomFileUtil::deleteFile(file->c_str());
        }
    }
    std::shared_ptr<WfsBlockUploadTask> task;
};

// The task's range of its array block to send: the page's memory itself (`page`) when the
// range starts at 0, else a copy of the range (`data`). A page the pool spilled is rebuilt
// into `recovered`, which the caller holds until the bytes are sent.
WdoPartSendResult arrayPart(const WfsBlockUploadTask& task, StringPtr& data, std::shared_ptr<WdoPageData>& page,
                            std::shared_ptr<WdoIOBuffer>& recovered) {
    const auto& file = task.getLocalPartFile();
    const auto& buffer = task.getDataBlock()->buffer;
    if (!buffer) return partFailure(1000, "Failed to get ArrayBlock buffer " + partFileText(file));
    const auto tooShort = [&](const std::string& why) {
        LOG(WARNING) << "array block not enough content " << partFileText(file) << " for upload, _localFileOffset "
                     << task.getLocalFileOffset() << " _length " << task.getLength() << why;
        return partFailure(4116, "array block not enough content " + partFileText(file) + " for upload.");
    };
    // The upper bound is tested by subtraction because offset plus length could overflow. With a
    // block of 100 bytes and a length of 40 the limit is 60: offset 60 passes and 61 is refused.
    // The negative checks come first, so the length subtracted is at least 0.
    if (!file || !file->ends_with(WdcBlockletWriter::kArrayBlockSuffix) || task.getLocalFileOffset() < 0 ||
        task.getLength() < 0 || task.getLocalFileOffset() > task.getDataBlock()->length - task.getLength()) {
        return tooShort("");
    }
    int32_t code = 0;
    std::string message;
    auto block =
        wdcstaging::arrayBlockBytes(buffer, task.getLocalFileOffset(), task.getLength(), recovered, code, message);
    if (!block) {
        if (code == 4116) return tooShort(": " + message);
        LOG(WARNING) << "Failed to recover arrayBlock";
        return partFailure(1000, "Failed to recover ArrayBlock buffer " + partFileText(file) + ": " + message);
    }
    {
        // Sent from memory from here on: spilling the page now would only cost a file write.
        auto stateCtx = std::make_shared<WdoHandleCtx>();
        WdoStoreCore::getInstance().getIOBufferService()->updateState(stateCtx, recovered ? recovered : buffer,
                                                                      WdoPage::UPLOADING, nullptr);
    }
    // From offset 0 the page goes out without a copy, even for a part shorter than the page, since
    // the request carries the length separately. A later start is copied out: offset 4096 with
    // length 1024 gives the bytes from 4096 to 5119.
    if (task.getLocalFileOffset() == 0) {
        page = std::move(block);
    } else {
        data = std::make_shared<std::string>(block->view().substr(static_cast<size_t>(task.getLocalFileOffset()),
                                                                  static_cast<size_t>(task.getLength())));
    }
    return {};
}

// The parameters are taken by value because a lazy coroutine runs after the call that made it has
// returned: its frame must own the service, options, path and task across the suspension.
fluxcoro::coro::Lazy<WdoPartSendResult> sendPart(std::shared_ptr<WfsCloudBackendService> service,
                                                 std::shared_ptr<WfsHttpOptions> options, StringPtr path,
                                                 std::shared_ptr<WdoPartUploadTask> base) {
    // The unchecked cast relies on the group holding only tasks made by
    // WfsBlockUploadTaskGroup::submitTask.
    auto task = std::static_pointer_cast<WfsBlockUploadTask>(base);
    const auto& block = task->getDataBlock();
    const auto& file = task->getLocalPartFile();
    StringPtr etag;
    std::shared_ptr<WfsBeUploadPartRequest> request;
    bool sentFromFile = false;
    // Tested before the release guard exists, since the guard's destructor dereferences the block.
    if (!block) co_return partFailure(1000, "Failed to get ArrayBlock buffer " + partFileText(file));
    const bool array = block->type == WfsUploadDataBlock::WFS_ARRAY_BLOCK_TYPE;
    // An array part lets go of its page (and of the page's spill file) however its send ends,
    // so the memory held by a writer's parts never outlives the parts in flight.
    std::optional<ArrayPartRelease> release;
    if (array) release.emplace(task);
    // Held until the exchange ends: the bytes stay valid even if the page is dropped meanwhile.
    std::shared_ptr<WdoIOBuffer> recovered;
    if (array) {
        VLOG(99) << "upload by WFS_ARRAY_BLOCK_TYPE, localPartFile " << partFileText(file);
        StringPtr data;
        std::shared_ptr<WdoPageData> page;
        auto taken = arrayPart(*task, data, page, recovered);
        if (taken.code != 0) co_return taken;
        request = std::make_shared<WfsBeUploadPartRequest>(path, task->getUploadId(), data, task->getLength(),
                                                           task->getPartNumber(), etag);
        // Null when the range was copied into `data`, so the request carries its bytes in one of
        // the two.
        request->page = std::move(page);
    } else if (task->isSendfile()) {
        VLOG(99) << "upload by WFS_DATA_BLOCK_TYPE, localPartFile " << partFileText(file);
        // No bytes are loaded: the request names the file and the start offset instead. The file
        // therefore has to exist until the upload ends, so its deletion waits until after the
        // await, unlike in readPart.
        request = std::make_shared<WfsBeUploadPartRequest>(path, task->getUploadId(), nullptr, task->getLength(),
                                                           task->getPartNumber(), etag);
        request->localFile = file;
        request->offset = task->getLocalFileOffset();
        sentFromFile = true;
    } else {
        VLOG(99) << "upload by WFS_DATA_BLOCK_TYPE, localPartFile " << partFileText(file);
        StringPtr data;
        auto read = readPart(*task, data);
        if (read.code != 0) co_return read;
        request = std::make_shared<WfsBeUploadPartRequest>(path, task->getUploadId(), data, task->getLength(),
                                                           task->getPartNumber(), etag);
    }
    request->options = options->getOperationOptions();
    auto backend = service->getKvyBackend();
    std::shared_ptr<WfsStatus> status;
    // A missing backend becomes a status instead of an early return, so this case also passes the
    // file deletion and the failure report below.
    if (!backend) {
        status = WfsStatus::IOError("Failed to initialize cloud backend service");
    } else {
        status = co_await backend->asyncUploadPart(request);
    }
    // The file goes whether the upload succeeded or failed, so a part sent this way and marked for
    // deletion cannot be sent again from disk.
    if (sentFromFile && task->getDeleteLocalFile()) WcomFileUtil::deleteFile(file->c_str());
    if (!status || !status->ok()) {
        const std::string message = status ? status->getMessage() : std::string("<null>");
        LOG(WARNING) << (array ? "Failed to upload arrayBlock " : "Failed to upload ") << partFileText(file)
                     << " to KVY, errMsg: " << message;
        // The status's own code is kept for the group; 30005 is used when the upload gave no
        // status at all.
        co_return partFailure(status ? static_cast<int32_t>(status->getCode()) : 30005, message);
    }
    co_return WdoPartSendResult{0, nullptr, etag};
}

}  // namespace

// localPartFile_ reads the member dataBlock_, not the parameter, which has already been moved
// from. This works because dataBlock_ is declared first and members are initialized in declaration
// order. A null block is accepted here and leaves a null file name; sendPart then fails the task
// with 1000.
WfsBlockUploadTask::WfsBlockUploadTask(std::shared_ptr<WfsUploadDataBlock> dataBlock, int64_t localFileOffset,
                                       bool deleteLocalFile, int32_t partNumber, int64_t length,
                                       std::shared_ptr<std::string> uploadId, std::weak_ptr<WdoPartUploadGroup> group)
    : WdoPartUploadTask(partNumber, length, std::move(uploadId), std::move(group)),
      dataBlock_(std::move(dataBlock)),
      localPartFile_(dataBlock_ ? dataBlock_->localPartFile : nullptr),
      localFileOffset_(localFileOffset),
      deleteLocalFile_(deleteLocalFile) {}

WfsBlockUploadTaskGroup::WfsBlockUploadTaskGroup(std::shared_ptr<WfsStoreConfig> config,
                                                 std::shared_ptr<WfsCloudBackendService> service,
                                                 std::shared_ptr<std::string> path, int32_t maxPendingTasks,
                                                 std::shared_ptr<WfsHttpOptions> options) {
    WdoPartUploadGroup::Settings settings;
    settings.async = config->uploadAsyncEnable;
    settings.sendfile = config->uploadSendfileEnable;
    settings.maxPendingTasks = maxPendingTasks;
    if (settings.async) {
        settings.controller = WcomResourceManager::Instance().getUploadCoroutineController();
    } else {
        settings.pool = WcomResourceManager::Instance().getUploadThreadPool();
    }
    // `path` is copied into the sender because the next statement moves the original into the
    // group. The sender captures no `this`, so a running part depends on the service, options and
    // path it holds, not on this object's lifetime.
    auto sender = [service = std::move(service), options = std::move(options),
                   path](std::shared_ptr<WdoPartUploadTask> task) { return sendPart(service, options, path, task); };
    group_ = std::make_shared<WdoPartUploadGroup>(std::move(path), std::move(settings), std::move(sender));
}

// Sends from offset 0 and marks the local file as owned by the task, so it is deleted once used.
void WfsBlockUploadTaskGroup::submitTask(const std::shared_ptr<WfsUploadDataBlock>& dataBlock, int32_t partNumber,
                                         int64_t length, const std::shared_ptr<std::string>& uploadId) {
    submitTask(dataBlock, 0, true, partNumber, length, uploadId);
}

void WfsBlockUploadTaskGroup::submitTask(const std::shared_ptr<WfsUploadDataBlock>& dataBlock, int64_t localFileOffset,
                                         bool deleteLocalFile, int32_t partNumber, int64_t length,
                                         const std::shared_ptr<std::string>& uploadId) {
    // The task keeps group_ as a weak pointer, so a task held by the group does not keep the group
    // alive in a cycle.
    group_->submitTask(std::make_shared<WfsBlockUploadTask>(dataBlock, localFileOffset, deleteLocalFile, partNumber,
                                                            length, uploadId, group_));
}

void WfsBlockUploadTaskGroup::waitForTasksComplete(const std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    std::string message;
    // Success leaves the context's status untouched. On failure only the message comes from the
    // group: the code is IOError whatever code the part returned.
    if (!group_->waitForTasksComplete(message)) {
        ctx->setStatus(std::make_shared<WfsStatus>(WfsCode::IOError, message, ""));
    }
}
