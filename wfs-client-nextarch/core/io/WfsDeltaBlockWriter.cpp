/*
 * Writes one delta block as a single backend object and keeps its running size in the shared
 * record. init prepares the key prefix and has to run before the first write, which creates the
 * uploader on demand. flush and close both end the object through finish, and after that succeeds
 * further writes are refused. A block that is never written creates no uploader.
 */
#include "wfs-client-nextarch/core/io/WfsDeltaBlockWriter.h"

#include <utility>

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/core/io/WfsFileWriter.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wfs-common-nextarch/ccapi/WfsDeltaBlockInfo.h"
#include "wfs-common-nextarch/ccapi/WfsFileStatus.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsCloudBackendService.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"

WfsDeltaBlockWriter::WfsDeltaBlockWriter(std::shared_ptr<WfsStoreConfig> config,
                                         std::shared_ptr<WfsCloudBackendService> service,
                                         std::shared_ptr<WfsFileStatus> fileStatus, int32_t index,
                                         std::shared_ptr<WfsDeltaBlockInfo> record,
                                         std::shared_ptr<WfsHttpOptions> options,
                                         std::shared_ptr<std::string> storageClass)
    : fileStatus_(std::move(fileStatus)),
      record_(std::move(record)),
      config_(std::move(config)),
      service_(std::move(service)),
      index_(index),
      options_(std::move(options)),
      storageClass_(std::move(storageClass)) {}

// Prefix "12" and generation 3 give "12", the delta suffix, then "/3/"; the block index is
// appended later.
std::shared_ptr<std::string> WfsDeltaBlockWriter::makeDeltaKvyKey(const std::string& prefix, int64_t deltaGeneration) {
    return std::make_shared<std::string>(prefix + WfsConstant::DELTA_SUFFIX + "/" + std::to_string(deltaGeneration) +
                                         "/");
}

void WfsDeltaBlockWriter::init(const std::shared_ptr<WfsStoreHandleCtx>&) {
    VLOG(99) << "WfsDeltaCloudBlockWriter init";
    // Without a file status keyPrefix_ stays null, and the error only shows at the first write.
    if (!fileStatus_) return;
    keyPrefix_ = makeDeltaKvyKey(std::to_string(fileStatus_->getFileId()), fileStatus_->getDeltaGeneration());
}

bool WfsDeltaBlockWriter::createBlockSlice(const std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    // A non-null keyPrefix_ also proves that fileStatus_ is set, which the code below dereferences
    // without a test.
    if (!keyPrefix_ || !service_ || !record_) {
        ctx->setStatus(WfsStatus::IOError("Block writer is not initialized"));
        return false;
    }
    const auto& location = fileStatus_->getBackendLocation();
    std::shared_ptr<std::string> url;
    if (location && !location->empty()) {
        if (!isSafeLocation(location)) {
            ctx->setStatus(WfsStatus::InvalidArgument("Invalid backend location for delta block " +
                                                      std::to_string(index_) + " of file " +
                                                      std::to_string(fileStatus_->getFileId())));
            return false;
        }
        url = service_->getKvyFullPath(*location + (location->back() == '/' ? "" : "/") + *keyPrefix_, false);
    } else {
        url = service_->getKvyFullPath(*keyPrefix_, false);
    }
    // Completes the name, as the prefix ends in "/": index 4 of generation 3 ends in "/3/4".
    url->append(std::to_string(index_));
    objectPath_ = url;
    uploader_ = std::make_shared<WfsFileWriter>(config_, service_, objectPath_, storageClass_, options_);
    return true;
}

void WfsDeltaBlockWriter::write(const std::shared_ptr<WfsStoreHandleCtx>& ctx, const char* data, int64_t length) {
    if (finished_) {
        // A second object under the same name would replace the finished one.
        ctx->setStatus(WfsStatus::IOError("Delta block " + std::to_string(index_) + " is already finished"));
        return;
    }
    // If creation fails, uploader_ stays null and the next write tries again.
    if (!uploader_ && !createBlockSlice(ctx)) return;
    uploader_->write(ctx, data, length);
    if (!ctx->isOk()) return;
    // Counted only after the uploader reports no error. The record gets the total, not the
    // increment: writes of 100 and 50 bytes leave it at 150.
    total_ += length;
    record_->setNumBytes(total_);
}

void WfsDeltaBlockWriter::finish(const std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    // Does nothing for a block without data or one already finished, so close after flush is
    // harmless.
    if (!uploader_ || finished_) return;
    uploader_->close(ctx);
    // A failed close leaves finished_ false, so a later finish or close tries again.
    if (ctx->isOk()) finished_ = true;
}

void WfsDeltaBlockWriter::flush(const std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    finish(ctx);
    // After a failure the uploader is kept for another attempt. After a success finished_ stays
    // true, which is why write tests it before looking at the now null uploader_.
    if (ctx->isOk()) uploader_.reset();
}

void WfsDeltaBlockWriter::close(const std::shared_ptr<WfsStoreHandleCtx>& ctx) { finish(ctx); }
