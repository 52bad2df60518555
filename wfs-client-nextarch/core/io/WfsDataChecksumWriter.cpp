/*
 * Feeds the data bytes to the checksum builder and passes what it emits to a file writer created
 * on first need. flush saves the builder's fill levels and the writer's CRC before draining, and
 * reOpen puts them back so the same object can go on growing. A write after a flush therefore
 * needs reOpen first.
 */
#include "wfs-client-nextarch/core/io/WfsDataChecksumWriter.h"

#include <utility>

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/core/io/WfsFileWriter.h"

WfsDataChecksumWriter::WfsDataChecksumWriter(std::shared_ptr<WfsStoreConfig> config,
                                             std::shared_ptr<WfsCloudBackendService> service, int64_t generationStamp,
                                             const std::shared_ptr<std::string>& dataPath,
                                             std::shared_ptr<std::string> storageClass,
                                             std::shared_ptr<WfsHttpOptions> options)
    : config_(std::move(config)),
      service_(std::move(service)),
      checksumPath_(std::make_shared<std::string>((dataPath ? *dataPath : std::string()) + "_" +
                                                  std::to_string(generationStamp) + ".meta")),
      options_(std::move(options)),
      storageClass_(std::move(storageClass)) {}

WfsChecksumFileBuilder::Sink WfsDataChecksumWriter::sinkTo(const std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    // The context is captured by value and its status becomes the result, so a failed upload is
    // reported back to the builder.
    return [this, ctx](const char* bytes, int64_t length) {
        uploader_->write(ctx, bytes, length);
        return ctx->isOk();
    };
}

void WfsDataChecksumWriter::write(const std::shared_ptr<WfsStoreHandleCtx>& ctx, const char* data, int64_t length) {
    if (!uploader_) {
        uploader_ = std::make_shared<WfsFileWriter>(config_, service_, checksumPath_, storageClass_, options_);
    }
    builder_.write(data, length, sinkTo(ctx));
}

void WfsDataChecksumWriter::flush(const std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    // A second flush with nothing written since has nothing to add, and taking a new
    // rollback point from the drained builder would make reOpen lose the unfinished chunk.
    if (!uploader_ || flushed_) return;
    savedChunkFill_ = builder_.getChunkFill();
    savedCrcFill_ = builder_.getCrcFill();
    savedCrc64_ = uploader_->getCrc64();
    if (!builder_.drain(sinkTo(ctx))) return;
    uploader_->flush(ctx);
    if (ctx->isOk()) flushed_ = true;
}

void WfsDataChecksumWriter::close(const std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    if (flushed_) return;
    if (!uploader_) {
        // Reached when nothing was written: an empty data object still gets a checksum object.
        uploader_ = std::make_shared<WfsFileWriter>(config_, service_, checksumPath_, storageClass_, options_);
    }
    if (!builder_.drain(sinkTo(ctx))) return;
    uploader_->close(ctx);
}

void WfsDataChecksumWriter::reOpen(const std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    if (!uploader_) return;
    flushed_ = false;
    builder_.restore(savedChunkFill_, savedCrcFill_);
    // Counts what the last flush appended: the pending checksums plus 4 bytes for an unfinished
    // chunk. With 20 saved checksum bytes and 100 bytes in the chunk that is 24; with the chunk
    // empty it is 20.
    uploader_->reOpen(ctx, savedCrcFill_ + (savedChunkFill_ > 0 ? 4 : 0));
    if (ctx->isOk()) uploader_->setCrc64(savedCrc64_);
}
