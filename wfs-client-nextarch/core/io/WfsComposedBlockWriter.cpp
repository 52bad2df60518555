/*
 * Writes a block as a run of numbered slice objects, each with a checksum object beside it. init
 * must succeed first, as it sets the slice directory that write tests for. write opens a slice
 * when none is taking bytes and feeds the same bytes to the data writer and the checksum writer;
 * flush and close finish both, data first. sliceUploader drives the flow: null means no open
 * slice, flushed means a merge flush uploaded it and it may grow on. Failures are left in the
 * handle context and end the step that met them.
 */
#include "wfs-client-nextarch/core/io/WfsComposedBlockWriter.h"

#include <utility>

#include "wfs-client-nextarch/ccapi/common/WfsStoreConfig.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/core/io/WfsDataChecksumWriter.h"
#include "wfs-client-nextarch/core/io/WfsFileWriter.h"
#include "wfs-common-nextarch/ccapi/WfsLocatedBlock.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsCloudBackendService.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"

struct WfsComposedBlockWriter::Impl {
    std::shared_ptr<WfsLocatedBlock> block;
    std::shared_ptr<std::string> sliceDirectory;
    // Starts at the bytes held by the slices before this writer, so it counts the whole block and
    // not only what was written here.
    int64_t bytesWritten = 0;
    std::shared_ptr<WfsStoreConfig> config;
    std::shared_ptr<WfsCloudBackendService> service;
    std::shared_ptr<WfsFileWriter> sliceUploader;
    // The number the next new slice gets; a slice that is open has the number one below.
    int32_t nextSlice = 0;
    std::shared_ptr<WfsDataChecksumWriter> sliceChecksums;
    std::shared_ptr<WfsHttpOptions> options;
    std::shared_ptr<std::string> storageClass;
    // Bytes in the current slice, counted only while merge is on.
    int64_t sliceBytes = 0;
    int64_t mergeThreshold = 0;
    bool merge = false;

    void init(const std::shared_ptr<WfsStoreHandleCtx>& ctx);
    void createBlockSlice(const std::shared_ptr<WfsStoreHandleCtx>& ctx);
    void write(const std::shared_ptr<WfsStoreHandleCtx>& ctx, const char* data, int64_t length);
    void flush(const std::shared_ptr<WfsStoreHandleCtx>& ctx);
    void close(const std::shared_ptr<WfsStoreHandleCtx>& ctx);
};

void WfsComposedBlockWriter::Impl::init(const std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    auto objectPath = blockObjectPath(ctx, service, block);
    // blockObjectPath has already set the status. sliceDirectory stays null on this return and the
    // next, which makes write refuse to run.
    if (!objectPath) return;
    if (!config) {
        ctx->setStatus(WfsStatus::InvalidArgument("Block writer has no configuration"));
        return;
    }
    sliceDirectory = std::make_shared<std::string>(*objectPath + "/");
    mergeThreshold = config->flushMergeThresholdSize;
    if (mergeThreshold < 1 || config->arrayBlockEnable) {
        LOG(INFO) << "Did not enable merge when flush";
        mergeThreshold = 0;
    } else {
        // A merged slice is flushed by one put, which the uploader only does below one part.
        if (mergeThreshold > WfsFileWriter::kPartSize) {
            LOG(WARNING) << "Does not support flush merge " << mergeThreshold << " Bytes, greater than 8MB";
            mergeThreshold = WfsFileWriter::kPartSize;
        }
        LOG(INFO) << "Flush merge threshold size = " << mergeThreshold << " Bytes";
        merge = true;
    }
    VLOG(99) << "WfsComposedBlockWriter init " << *sliceDirectory;
}

void WfsComposedBlockWriter::Impl::createBlockSlice(const std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    // Continuing needs a slice that a merge flush left in place, with some bytes but fewer than
    // the threshold. In other cases a new number is taken; with merge off that is every call.
    if (merge && sliceUploader && sliceBytes > 0 && sliceBytes < mergeThreshold) {
        // The slice a merge flush uploaded grows on under its own number.
        sliceUploader->reOpen(ctx, 0);
        if (!ctx->isOk()) {
            LOG(ERROR) << "Open slice local file failed";
            return;
        }
        sliceChecksums->reOpen(ctx);
        if (!ctx->isOk()) LOG(ERROR) << "Open slice local file checksum failed";
        return;
    }
    if (merge) {
        sliceBytes = 0;
        VLOG(99) << "Start track slice[" << nextSlice << "]";
    }
    auto slicePath = std::make_shared<std::string>(*sliceDirectory + std::to_string(nextSlice));
    sliceUploader = std::make_shared<WfsFileWriter>(config, service, slicePath, storageClass, options);
    sliceChecksums = std::make_shared<WfsDataChecksumWriter>(config, service, block->getGenerationStamp(), slicePath,
                                                             storageClass, options);
    ++nextSlice;
}

void WfsComposedBlockWriter::Impl::write(const std::shared_ptr<WfsStoreHandleCtx>& ctx, const char* data,
                                         int64_t length) {
    if (!sliceDirectory) {
        ctx->setStatus(WfsStatus::IOError("Block writer is not initialized"));
        return;
    }
    // Slices are made by the first write that needs one, so a block without writes creates no
    // slice. A flushed slice passes through here too, to be reopened or replaced.
    if (!sliceUploader || sliceUploader->isFlushed()) {
        createBlockSlice(ctx);
        if (!ctx->isOk()) {
            LOG(ERROR) << "Create block slice[" << nextSlice << "] failed";
            return;
        }
    }
    sliceUploader->write(ctx, data, length);
    if (!ctx->isOk()) return;
    // The checksum writer must see exactly the bytes the data writer accepted, so it comes second,
    // and the counts below move only after both succeeded.
    sliceChecksums->write(ctx, data, length);
    if (!ctx->isOk()) return;
    bytesWritten += length;
    block->setNumBytes(bytesWritten);
    if (merge) sliceBytes += length;
}

void WfsComposedBlockWriter::Impl::flush(const std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    // Nothing open, or nothing written since the last flush uploaded the slice: the objects
    // already hold every byte, and flushing the checksums again would lose their rollback point.
    if (!sliceUploader || sliceUploader->isFlushed()) return;
    // With a threshold of 1000 and a flush after each write of 400 bytes, the flushes at 400 and
    // 800 upload the slice and keep it for growing; at 1200 it is closed and the next write starts
    // the following number.
    if (merge && sliceBytes < mergeThreshold) {
        sliceUploader->flush(ctx);
        if (ctx->isOk()) sliceChecksums->flush(ctx);
        return;
    }
    // Moved out first, so the member is null even if the close fails, and the next write begins a
    // new slice.
    auto uploader = std::move(sliceUploader);
    uploader->close(ctx);
    // Closed only after the data, so a slice whose data failed gets no finished checksum object.
    if (ctx->isOk()) sliceChecksums->close(ctx);
}

void WfsComposedBlockWriter::Impl::close(const std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    // A slice left as a merge flush uploaded it is final as it is. The writers go either
    // way, and with them the part files a merge flush kept for growing the slice.
    auto uploader = std::move(sliceUploader);
    auto checksums = std::move(sliceChecksums);
    // After the moves above, a repeated close finds no uploader and returns.
    if (!uploader || uploader->isFlushed()) return;
    uploader->close(ctx);
    if (ctx->isOk()) checksums->close(ctx);
}

WfsComposedBlockWriter::WfsComposedBlockWriter(std::shared_ptr<WfsStoreConfig> config,
                                               std::shared_ptr<WfsCloudBackendService> service,
                                               std::shared_ptr<WfsLocatedBlock> block,
                                               std::shared_ptr<WfsHttpOptions> options,
                                               std::shared_ptr<std::string> storageClass)
    : WfsComposedBlockWriter(std::move(config), std::move(service), std::move(block), std::move(options),
                             std::move(storageClass), 0, 0) {}

WfsComposedBlockWriter::WfsComposedBlockWriter(std::shared_ptr<WfsStoreConfig> config,
                                               std::shared_ptr<WfsCloudBackendService> service,
                                               std::shared_ptr<WfsLocatedBlock> block,
                                               std::shared_ptr<WfsHttpOptions> options,
                                               std::shared_ptr<std::string> storageClass, int32_t firstSlice,
                                               int64_t bytesBefore)
    : impl_(std::make_shared<Impl>()) {
    impl_->block = std::move(block);
    impl_->config = std::move(config);
    impl_->service = std::move(service);
    impl_->options = std::move(options);
    impl_->storageClass = std::move(storageClass);
    // For a block continued at slice 3 with 300 bytes before it, a first write of 50 bytes goes to
    // slice 3 and sets the block's size to 350.
    impl_->nextSlice = firstSlice;
    impl_->bytesWritten = bytesBefore;
}

void WfsComposedBlockWriter::init(const std::shared_ptr<WfsStoreHandleCtx>& ctx) { impl_->init(ctx); }
void WfsComposedBlockWriter::write(const std::shared_ptr<WfsStoreHandleCtx>& ctx, const char* data, int64_t length) {
    impl_->write(ctx, data, length);
}
void WfsComposedBlockWriter::flush(const std::shared_ptr<WfsStoreHandleCtx>& ctx) { impl_->flush(ctx); }
void WfsComposedBlockWriter::close(const std::shared_ptr<WfsStoreHandleCtx>& ctx) { impl_->close(ctx); }
const std::shared_ptr<std::string>& WfsComposedBlockWriter::getSliceDirectory() const { return impl_->sliceDirectory; }
int64_t WfsComposedBlockWriter::getMergeThreshold() const { return impl_->mergeThreshold; }
