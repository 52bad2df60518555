#include "wfs-client-nextarch/core/io/WfsNormalBlockWriter.h"

#include <algorithm>
#include <limits>
#include <string_view>
#include <utility>

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/core/io/WfsComposedBlockWriter.h"
#include "wfs-client-nextarch/core/io/WfsDataChecksumWriter.h"
#include "wfs-client-nextarch/core/io/WfsFileWriter.h"
#include "wfs-common-nextarch/ccapi/WfsLocatedBlock.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsCloudBackendService.h"
#include "wfs-common-nextarch/core/util/WfsUtil.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"

namespace {

const std::string kNoFlush = "Flush not supported for cloud normal block";

}  // namespace

bool WfsBlockWriter::isSafeLocation(const std::shared_ptr<std::string>& location) {
    if (!location || location->empty() || location->front() == '/') return false;
    for (char c : *location) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '\\') return false;
    }
    std::string_view rest(*location);
    while (!rest.empty()) {
        const size_t slash = rest.find('/');
        const std::string_view segment = rest.substr(0, slash);
        // A trailing "/" is harmless: the key joins it with exactly one.
        if (segment == "." || segment == ".." ||
            (segment.empty() && slash != std::string_view::npos && slash + 1 < rest.size())) {
            return false;
        }
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    return true;
}

std::shared_ptr<std::string> WfsBlockWriter::blockObjectPath(const std::shared_ptr<WfsStoreHandleCtx>& ctx,
                                                             const std::shared_ptr<WfsCloudBackendService>& service,
                                                             const std::shared_ptr<WfsLocatedBlock>& block) {
    if (!block || !service || !isSafeLocation(block->getBackendLocation())) {
        ctx->setStatus(WfsStatus::InvalidArgument("Invalid backend location for block " +
                                                  std::to_string(block ? block->getBlockId() : 0)));
        return nullptr;
    }
    auto key = WfsUtil::concatPath(block->getBackendLocation(),
                                   std::make_shared<std::string>(std::to_string(block->getBlockId())));
    return service->getKvyFullPath(*key, false);
}

struct WfsNormalBlockWriter::Impl {
    std::shared_ptr<WfsLocatedBlock> block;
    std::shared_ptr<std::string> objectPath;
    int64_t bytesWritten = 0;
    std::shared_ptr<WfsStoreConfig> config;
    std::shared_ptr<WfsCloudBackendService> service;
    std::shared_ptr<WfsFileWriter> dataUploader;
    std::shared_ptr<WfsDataChecksumWriter> checksumWriter;
    std::shared_ptr<WfsHttpOptions> options;
    std::shared_ptr<std::string> storageClass;

    void init(const std::shared_ptr<WfsStoreHandleCtx>& ctx) {
        objectPath = blockObjectPath(ctx, service, block);
        if (!objectPath) return;
        VLOG(99) << "CloudBlockWriter init " << *objectPath;
        dataUploader = std::make_shared<WfsFileWriter>(config, service, objectPath, storageClass, options);
        // The checksum file never takes the data object's storage class.
        checksumWriter = std::make_shared<WfsDataChecksumWriter>(config, service, block->getGenerationStamp(),
                                                                 objectPath, nullptr, options);
    }
};

WfsNormalBlockWriter::WfsNormalBlockWriter(std::shared_ptr<WfsStoreConfig> config,
                                           std::shared_ptr<WfsCloudBackendService> service,
                                           std::shared_ptr<WfsLocatedBlock> block,
                                           std::shared_ptr<WfsHttpOptions> options,
                                           std::shared_ptr<std::string> storageClass)
    : impl_(std::make_shared<Impl>()) {
    impl_->block = std::move(block);
    impl_->config = std::move(config);
    impl_->service = std::move(service);
    impl_->options = std::move(options);
    impl_->storageClass = std::move(storageClass);
}

const std::shared_ptr<std::string>& WfsNormalBlockWriter::getObjectPath() const { return impl_->objectPath; }

void WfsNormalBlockWriter::init(const std::shared_ptr<WfsStoreHandleCtx>& ctx) { impl_->init(ctx); }

void WfsNormalBlockWriter::write(const std::shared_ptr<WfsStoreHandleCtx>& ctx, const char* data, int64_t length) {
    if (!impl_->dataUploader) {
        ctx->setStatus(WfsStatus::IOError("Block writer is not initialized"));
        return;
    }
    impl_->dataUploader->write(ctx, data, length);
    if (!ctx->isOk()) return;
    impl_->checksumWriter->write(ctx, data, length);
    if (!ctx->isOk()) return;
    impl_->bytesWritten += length;
    impl_->block->setNumBytes(impl_->bytesWritten);
}

void WfsNormalBlockWriter::flush(const std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    ctx->setStatus(WfsStatus::IOError(kNoFlush));
}

void WfsNormalBlockWriter::close(const std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    if (!impl_->dataUploader) {
        ctx->setStatus(WfsStatus::IOError("Block writer is not initialized"));
        return;
    }
    impl_->dataUploader->close(ctx);
    if (!ctx->isOk()) return;
    impl_->checksumWriter->close(ctx);
    if (!ctx->isOk()) return;
    impl_->block->setBlockCrc64(impl_->dataUploader->getCrc64());
}

WfsBlockNormalWriter::WfsBlockNormalWriter(std::shared_ptr<WfsStoreConfig> config,
                                           std::shared_ptr<WfsCloudBackendService> service,
                                           std::shared_ptr<WfsLocatedBlock> block,
                                           std::shared_ptr<WfsHttpOptions> options,
                                           std::shared_ptr<std::string> storageClass, bool composed)
    : blockType_(composed ? 1 : 0) {
    if (composed) {
        inner_ = std::make_shared<WfsComposedBlockWriter>(std::move(config), std::move(service), std::move(block),
                                                          std::move(options), std::move(storageClass));
    } else {
        inner_ = std::make_shared<WfsNormalBlockWriter>(std::move(config), std::move(service), std::move(block),
                                                        std::move(options), std::move(storageClass));
    }
}

void WfsBlockNormalWriter::init(const std::shared_ptr<WfsStoreHandleCtx>& ctx) { inner_->init(ctx); }

void WfsBlockNormalWriter::write(const std::shared_ptr<WfsStoreHandleCtx>& ctx, const char* data, int64_t length) {
    inner_->write(ctx, data, length);
}

void WfsBlockNormalWriter::flush(const std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    if (blockType_ == 0) {
        ctx->setStatus(WfsStatus::IOError(kNoFlush));
        return;
    }
    inner_->flush(ctx);
}

void WfsBlockNormalWriter::close(const std::shared_ptr<WfsStoreHandleCtx>& ctx) { inner_->close(ctx); }
