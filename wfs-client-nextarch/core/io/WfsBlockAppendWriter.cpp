/*
 * Continues a block that already exists by replaying its old tail into a fresh writer, so that new
 * data follows the old. init opens the old block, picks a normal or composed inner writer by its
 * type, and rebuild then copies the old bytes from previousBlock_ through write into inner_. After
 * that, write, flush and close pass to inner_. Failures travel as the status of ctx, which each
 * step checks before the next one starts, and init has to succeed before the other calls are of
 * use.
 */
#include "wfs-client-nextarch/core/io/WfsBlockAppendWriter.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "wfs-client-nextarch/ccapi/common/WfsStoreConfig.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/core/http/WfsHttpOptions.h"
#include "wfs-client-nextarch/core/io/WfsComposedBlockWriter.h"
#include "wfs-client-nextarch/core/io/WfsNormalBlockWriter.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wfs-common-nextarch/ccapi/WfsLocatedBlock.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wfs-common-nextarch/ccapi/WfsToken.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsBeRemoveRequest.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsCloudBackendService.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsKvyBackend.h"
#include "wfs-common-nextarch/core/io/WfsCloudBlock.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-store/core/WdoOperationOptions.h"

namespace {

std::shared_ptr<WfsStatus> appendFailure(const std::string& message, std::string detail = {}) {
    return std::make_shared<WfsStatus>(WfsCode::IOError, message, std::move(detail));
}

// A token travels as a header value: one that could end the header is not sent.
bool isHeaderValue(const std::string& value) {
    return std::none_of(value.begin(), value.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

}  // namespace

// Only stores its arguments; the old block is opened and replayed in init.
WfsBlockAppendWriter::WfsBlockAppendWriter(std::shared_ptr<WfsStoreConfig> config,
                                           std::shared_ptr<WfsCloudBackendService> service,
                                           std::shared_ptr<WfsLocatedBlock> block,
                                           std::shared_ptr<WfsHttpOptions> options,
                                           std::shared_ptr<std::string> storageClass,
                                           std::shared_ptr<std::string> filePath)
    : block_(std::move(block)),
      filePath_(std::move(filePath)),
      config_(std::move(config)),
      service_(std::move(service)),
      options_(std::move(options)),
      storageClass_(std::move(storageClass)) {}

std::shared_ptr<WdoOperationOptions> WfsBlockAppendWriter::getBlockRequestOptions(
    const std::shared_ptr<WfsLocatedBlock>& block) const {
    auto options = options_ ? options_->getOperationOptions() : std::make_shared<WdoOperationOptions>();
    const auto& token = block ? block->getToken() : nullptr;
    // A missing, empty or refused token is not an error here: the options are returned without the
    // token header.
    if (token && token->getPassword() && !token->getPassword()->empty() && isHeaderValue(*token->getPassword())) {
        options->setString(WfsConstant::BLOCK_TOKEN_HEADER, *token->getPassword());
    }
    return options;
}

void WfsBlockAppendWriter::init(const std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    objectPath_ = blockObjectPath(ctx, service_, block_);
    // Without an object path init ends before inner_ is set, and a later write or close then
    // reports an uninitialized writer.
    if (!objectPath_) return;
    if (!config_) {
        ctx->setStatus(WfsStatus::InvalidArgument("Block writer has no configuration"));
        return;
    }
    // An empty block has nothing to replay, whatever its earlier type. previousBlock_ stays null
    // on this path, which flush relies on to treat the block as a normal one.
    if (block_->getNumBytes() == 0) {
        inner_ = std::make_shared<WfsNormalBlockWriter>(config_, service_, block_, options_, storageClass_);
        inner_->init(ctx);
        LOG(INFO) << "Last block is empty. Just init noraml block writer!";
        return;
    }
    checkPreBlockType(ctx);
    if (!ctx->isOk()) return;
    switch (previousBlock_->getBlockType()) {
        case WfsCloudBlock::kNormalBlock:
            initNormalBlockWriter(ctx);
            break;
        case WfsCloudBlock::kComposedBlock:
            initComposedBlockWriter(ctx);
            break;
        default:
            ctx->setStatus(WfsStatus::IOError("Invalid block type! Failed to append"));
            return;
    }
    if (!ctx->isOk()) return;
    // Comes last because it needs the initialized inner_ as its target and the offset and length
    // chosen by the branch above.
    rebuild(ctx);
}

// Opens the old block, which tells its type and slices and later serves the reads of rebuild. A
// failure is put on ctx unwrapped, so the caller sees the original status code.
void WfsBlockAppendWriter::checkPreBlockType(const std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    previousBlock_ = std::make_shared<WfsCloudBlock>(service_, block_->getBlock(), getBlockRequestOptions(block_),
                                                     config_->readInitGetCrcFileStatus);
    auto status = previousBlock_->init();
    if (!status->ok()) {
        LOG(ERROR) << status->toString();
        LOG(WARNING) << "Previous cloud block init failed. Failed to append exist block";
        ctx->setStatus(status);
    }
}

// A normal block is replayed whole: for 10 recorded bytes the offset is 0 and the length 10.
void WfsBlockAppendWriter::initNormalBlockWriter(const std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    rebuildOffset_ = 0;
    rebuildLength_ = block_->getNumBytes();
    LOG(INFO) << "Normal block writer start to rebuild. offset " << rebuildOffset_ << ", length " << rebuildLength_;
    inner_ = std::make_shared<WfsNormalBlockWriter>(config_, service_, block_, options_, storageClass_);
    inner_->init(ctx);
}

// Replays only the slice that holds the block's last byte. With slices of 4, 4 and 4 bytes and a
// length of 6, the first ends at 4, short of 6; the second ends at 8, so the offset is 4, the
// length 2 and first is 1. The third slice is removed. At a length of 8 the second slice is still
// the one chosen, and all its 4 bytes are replayed.
void WfsBlockAppendWriter::initComposedBlockWriter(const std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    const auto& slices = previousBlock_->getSlices();
    if (!slices) {
        ctx->setStatus(WfsStatus::IOError("Composed block slice is null. Failed to append exist block"));
        return;
    }
    VLOG(99) << "Composed block slice num : " << slices->size();
    const int64_t length = block_->getNumBytes();
    int64_t start = 0;
    size_t first = 0;
    for (size_t i = 0; i < slices->size(); ++i) {
        const int64_t end = start + (*slices)[i]->size;
        if (end >= length) {
            rebuildOffset_ = start;
            rebuildLength_ = length - start;
            first = i;
            break;
        }
        start = end;
    }
    // The loop sets rebuildLength_ only when a slice reaches the recorded length, and for a
    // positive length it then sets a positive value.
    if (rebuildLength_ < 0) {
        ctx->setStatus(WfsStatus::IOError("Composed block slice size is invalid. Failed to append exist block"));
        return;
    }
    LOG(INFO) << "Composed block writer start to rebuild. offset " << rebuildOffset_ << ", length " << rebuildLength_;
    // Slice first itself is kept, because rebuild still has to read its old bytes.
    removeSlicesAfter(ctx, first);
    if (!ctx->isOk()) return;
    // The new writer resumes at the replayed slice, with that slice's own index and its start
    // offset in the block.
    inner_ = std::make_shared<WfsComposedBlockWriter>(config_, service_, block_, options_, storageClass_,
                                                      (*slices)[first]->index, rebuildOffset_);
    inner_->init(ctx);
}

// Here last is a position in the slice list, not a slice's index field. With 5 slices and last =
// 1, positions 4, 3 and 2 are removed in that order.
void WfsBlockAppendWriter::removeSlicesAfter(const std::shared_ptr<WfsStoreHandleCtx>& ctx, size_t last) {
    const auto& slices = *previousBlock_->getSlices();
    if (last + 1 >= slices.size()) return;
    auto backend = service_->getKvyBackend();
    if (!backend) {
        ctx->setStatus(WfsStatus::IOError("Failed to initialize cloud backend service"));
        return;
    }
    // From the end, so that what is left stays a run of slices without gaps if this stops.
    for (size_t i = slices.size(); i-- > last + 1;) {
        // The slice's checksum file first: a slice is never left without one while it exists.
        std::vector<std::shared_ptr<std::string>> paths;
        if (slices[i]->crcFileStatus && slices[i]->crcFileStatus->path) paths.push_back(slices[i]->crcFileStatus->path);
        paths.push_back(slices[i]->path);
        for (const auto& path : paths) {
            auto request = std::make_shared<WfsBeRemoveRequest>();
            request->path = path;
            request->options = getBlockRequestOptions(block_);
            auto status = backend->removeObject(request);
            // An object that is already gone counts as removed, so a removal that stopped halfway
            // can be repeated.
            if (!status->ok() && status->getCode() != WfsCode::FileNotFound) {
                LOG(WARNING) << "Failed to remove slice " << slices[i]->index << " past the block's length "
                             << block_->getNumBytes() << " of " << *objectPath_;
                ctx->setStatus(
                    appendFailure("Failed to remove a slice past the block's length. kvy path = " + *objectPath_,
                                  status->toString()));
                return;
            }
        }
        LOG(INFO) << "Removed slice " << slices[i]->index << " past the block's length " << block_->getNumBytes()
                  << " of " << *objectPath_;
    }
}

// Copies the tail in pieces of at most kRebuildBuffer bytes. If that were 4 and the length 10, the
// pieces would be 4, 4 and 2. The buffer has at least one byte and is never smaller than a piece.
void WfsBlockAppendWriter::rebuild(const std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    std::vector<char> buffer(static_cast<size_t>(std::min(kRebuildBuffer, std::max<int64_t>(rebuildLength_, 1))), 0);
    int64_t copied = 0;
    while (rebuildLength_ - copied > 0) {
        const int64_t n = std::min(rebuildLength_ - copied, kRebuildBuffer);
        // Reads are addressed from the start of the block, not of the slice.
        const int64_t at = rebuildOffset_ + copied;
        VLOG(99) << "Read old data " << *objectPath_ << ", size=" << n;
        // Objects holding fewer bytes than the recorded length fail the read: a short
        // object is never taken for a shorter block.
        auto status = previousBlock_->read(buffer.data(), at, n);
        if (!status->ok()) {
            LOG(ERROR) << "Previous cloud block read failed.";
            ctx->setStatus(appendFailure(
                "Previous cloud block read failed when appending existed block. kvy path = " + *objectPath_,
                status->toString()));
            return;
        }
        VLOG(99) << "Write old data and checksum " << *objectPath_ << ", size=" << n;
        // Old bytes take the same path as new data, so the inner writer handles both alike.
        write(ctx, buffer.data(), n);
        if (!ctx->isOk()) {
            // Taken before setStatus below replaces the status it comes from.
            const std::string detail = ctx->getWfsStatus()->toString();
            LOG(ERROR) << detail;
            LOG(WARNING) << "Previous cloud block write failed.";
            ctx->setStatus(appendFailure(
                "Previous cloud block write failed when appending existed block. kvy path = " + *objectPath_, detail));
            return;
        }
        copied += n;
    }
}

void WfsBlockAppendWriter::write(const std::shared_ptr<WfsStoreHandleCtx>& ctx, const char* data, int64_t length) {
    if (!inner_) {
        ctx->setStatus(WfsStatus::IOError("Block writer is not initialized"));
        return;
    }
    inner_->write(ctx, data, length);
}

void WfsBlockAppendWriter::flush(const std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    // A block found empty was started as a normal block.
    const int32_t type = previousBlock_ ? previousBlock_->getBlockType() : WfsCloudBlock::kNormalBlock;
    // A normal block refuses flush with an error, and inner_ is not called.
    if (type == WfsCloudBlock::kNormalBlock) {
        ctx->setStatus(WfsStatus::IOError("Flush not supported for cloud normal block"));
        return;
    }
    // Also reached for a composed block whose init failed before its writer was created, for
    // example when removing a slice failed.
    if (type != WfsCloudBlock::kComposedBlock || !inner_) {
        ctx->setStatus(WfsStatus::IOError("Invalid block type! Failed to flush!"));
        return;
    }
    inner_->flush(ctx);
}

void WfsBlockAppendWriter::close(const std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    if (!inner_) {
        ctx->setStatus(WfsStatus::IOError("Block writer is not initialized"));
        return;
    }
    // The outcome is reported only through ctx, as for write and flush.
    inner_->close(ctx);
}
