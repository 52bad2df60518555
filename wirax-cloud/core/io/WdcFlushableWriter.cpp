/*
 * Bytes pass through one inner multipart writer at a time, and committed_ decides where the next
 * write goes. While it is false, write hands bytes straight to innerWriter_; flush closes that
 * writer and sets it, and the next write calls rebuild, which stages the object through
 * readToLocal and starts a new inner writer. length_ counts the bytes of the object and bounds
 * both copy loops, so it grows only after a write or direct upload succeeded. init must run before
 * the first write, since rebuild uses the path and settings stored there.
 */
#include "wirax-cloud/core/io/WdcFlushableWriter.h"

#include <algorithm>
#include <utility>

#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomFileUtil.h"
#include "wirax-base/core/WcomPrivateTmpDirs.h"
#include "wirax-cloud/ccapi/common/WdcStoreConfig.h"
#include "wirax-cloud/core/WdcUtils.h"
#include "wirax-cloud/core/io/WdcObjectReaders.h"
#include "wirax-cloud/core/io/WdcObjectWriters.h"
#include "wirax-cloud/core/io/WdcPartStaging.h"
#include "wirax-store/core/WdoStatus.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"

namespace {

using StringPtr = std::shared_ptr<std::string>;

StringPtr fwStr(std::string text) { return std::make_shared<std::string>(std::move(text)); }

}  // namespace

// A nonzero existingLength means the object is already in the store: the writer starts committed
// and without an inner writer, and the first write rebuilds the object. With zero, an inner writer
// is made at once and init opens it.
WdcFlushableWriter::WdcFlushableWriter(std::shared_ptr<WdcObjectHttpOptions> options,
                                       std::shared_ptr<WdcStoreConfig> config, int64_t largePartThreshold,
                                       int64_t estimatedMaxFileLength, int64_t existingLength)
    : options_(std::move(options)),
      config_(std::move(config)),
      largePartThreshold_(largePartThreshold),
      estimatedMaxFileLength_(estimatedMaxFileLength),
      length_(existingLength) {
    if (config_) blockletMb_ = config_->blockletSizeMb;
    // A size out of range leaves blockletSize_ at its 8 MiB default and is refused by init, as
    // there is no ctx here to report through. A value of 4 gives 4 << 20 = 4194304 bytes.
    if (blockletMb_ > 0 && blockletMb_ <= WdcCommonWriter::kMaxBlockletSizeMb) blockletSize_ = blockletMb_ << 20;
    std::vector<StringPtr> configured;
    if (config_) {
        if (auto dirs = config_->getTmpDataDirs()) configured = *dirs;
    }
    if (configured.empty()) configured.push_back(fwStr("/tmp/"));
    tmpDirs_ = WcomPrivateTmpDirs::below(configured);
    if (existingLength != 0) {
        committed_ = true;
    } else {
        innerWriter_ =
            std::make_shared<WdcCommonWriter>(options_, config_, largePartThreshold_, estimatedMaxFileLength_);
    }
}

WdcFlushableWriter::~WdcFlushableWriter() = default;

void WdcFlushableWriter::latch(const Ctx& ctx, int code, const std::string& message) {
    failed_ = true;
    if (code != 0) ctx->setError(code, fwStr(message));
}

void WdcFlushableWriter::init(Ctx ctx, StringPtr path, StringPtr storageClass, StringPtr checksum2, bool createParent,
                              StringPtr metricsLabel) {
    path_ = std::move(path);
    metricsLabel_ = std::move(metricsLabel);
    createParent_ = createParent;
    if (storageClass && !storageClass->empty()) storageClass_ = std::move(storageClass);
    if (checksum2 && !checksum2->empty()) checksum2_ = std::move(checksum2);
    if (blockletMb_ <= 0 || blockletMb_ > WdcCommonWriter::kMaxBlockletSizeMb) {
        latch(ctx, WdoCode::InvalidParameter,
              "Invalid blocklet.size.mb " + std::to_string(blockletMb_) + ": a part holds 1 to " +
                  std::to_string(WdcCommonWriter::kMaxBlockletSizeMb) + " MiB");
        return;
    }
    // Before any write, length_ still holds existingLength, so zero means the constructor made an
    // inner writer. For an existing object there is none yet; rebuild opens one with the values
    // stored above.
    if (length_ == 0) {
        innerWriter_->init(ctx, path_, storageClass_, checksum2_, createParent_, metricsLabel_);
        if (!ctx->isOk()) failed_ = true;
    }
}

void WdcFlushableWriter::write(Ctx ctx, const char* data, int64_t n) {
    if (failed_) {
        ctx->setError(kAlreadyFailedCode, kAlreadyFailedMessage);
        return;
    }
    // A bad argument changes no state, so it is reported without latching and later writes still
    // work.
    if (n < 0 || (n > 0 && data == nullptr)) {
        ctx->setError(WdoCode::InvalidArgument, fwStr("Invalid write length " + std::to_string(n)));
        return;
    }
    // Returns ahead of the committed_ test: an empty write after a flush must not cost a rebuild.
    if (n == 0) return;
    if (!committed_) {
        innerWriter_->write(ctx, data, n);
        if (!ctx->isOk()) {
            failed_ = true;
            return;
        }
        length_ += n;
        return;
    }
    rebuild(ctx, data, n);
}

// Copies length_ old bytes from the store to a local file, from there into a new inner writer, and
// then adds the n new ones. With 8 MiB blocklets and a 20 MiB object the loop moves 8, 8 and 4
// MiB. With length_ 0, after a flush of an empty object, the loop does not run and the new bytes
// are the whole object.
void WdcFlushableWriter::rebuild(const Ctx& ctx, const char* data, int64_t n) {
    auto local = readToLocal(ctx);
    if (!local) {
        failed_ = true;
        return;
    }
    WdcBlockletReader reader;
    if (reader.open(local) != 0) {
        WcomFileUtil::deleteFile(local->c_str());
        latch(ctx, 4116, "Failed to open local path " + *local + " for upload");
        return;
    }
    auto inner = std::make_shared<WdcCommonWriter>(options_, config_, largePartThreshold_, estimatedMaxFileLength_);
    inner->init(ctx, path_, storageClass_, checksum2_, createParent_, metricsLabel_);
    if (ctx->isOk()) {
        std::string page(static_cast<size_t>(std::min(blockletSize_, length_)), '\0');
        for (int64_t offset = 0; offset < length_;) {
            const int64_t want = std::min(blockletSize_, length_ - offset);
            // Exactly the bytes asked for: a short or failed read ends the rebuild, never
            // a shorter object.
            const int64_t got = reader.read(page.data(), offset, static_cast<uint64_t>(want));
            if (got != want) {
                ctx->setError(
                    4116, fwStr("Failed to read local path " + *local + " at " + std::to_string(offset) +
                                ", request length " + std::to_string(want) + ", result length " + std::to_string(got)));
                break;
            }
            inner->write(ctx, page.data(), want);
            if (!ctx->isOk()) break;
            offset += want;
        }
    }
    // Reached after a full copy and after a broken one alike, so the local file is removed either
    // way.
    reader.close();
    WcomFileUtil::deleteFile(local->c_str());
    if (ctx->isOk()) inner->write(ctx, data, n);
    // A failed inner writer aborts its upload and removes its staging file as it goes.
    innerWriter_ = std::move(inner);
    // On failure committed_ stays true, so cleanUp and getFinalizeReply leave this inner writer
    // alone, and failed_ stops later writes.
    if (!ctx->isOk()) {
        failed_ = true;
        return;
    }
    // Old and new bytes are now in the open upload: later writes go straight to it until the next
    // flush.
    committed_ = false;
    length_ += n;
}

void WdcFlushableWriter::flush(Ctx ctx) {
    if (failed_) {
        ctx->setError(kAlreadyFailedCode, kAlreadyFailedMessage);
        return;
    }
    // Nothing was written since the last flush, or since an existing object was opened, so there
    // is nothing to complete.
    if (committed_) return;
    innerWriter_->close(ctx, true);
    // A close that failed leaves the store without these bytes: a rebuild from it would
    // silently drop them, so the writer stays failed.
    if (!ctx->isOk()) {
        failed_ = true;
        return;
    }
    committed_ = true;
}

// Closing is a last flush: with no write since the previous flush it does nothing, and after a
// failure it reports that failure.
void WdcFlushableWriter::close(Ctx ctx, bool /*completeFile*/) { flush(std::move(ctx)); }

void WdcFlushableWriter::directUpload(Ctx ctx, const char* data, int64_t n) {
    // A failed writer reports its failure before anything else it would refuse.
    if (failed_) {
        ctx->setError(kAlreadyFailedCode, kAlreadyFailedMessage);
        return;
    }
    if (committed_) {
        ctx->setError(4001, "Flush not supported");
        return;
    }
    innerWriter_->directUpload(ctx, data, n);
    if (!ctx->isOk()) {
        // A refusal changed nothing; any other failure leaves the upload in doubt.
        const int code = ctx->getStatus()->code;
        if (code != WdoCode::NotSupported && code != WdoCode::InvalidArgument) failed_ = true;
        return;
    }
    // These bytes are the object as much as written ones: a rebuild after the next flush
    // copies them back first.
    length_ += n;
}

// After a flush the object is finished and stays as it is; an existing object that was not written
// to has no inner writer at all.
void WdcFlushableWriter::cleanUp() {
    if (!committed_ && innerWriter_) innerWriter_->cleanUp();
}

std::shared_ptr<WdoGetFinalizeReplyResult> WdcFlushableWriter::getFinalizeReply() {
    if (committed_ || !innerWriter_) return nullptr;
    return innerWriter_->getFinalizeReply();
}

// Makes a name and creates no file. The UUID and the time keep writers that share a directory
// apart. The caller must keep index below the size of tmpDirs_.
WdcFlushableWriter::StringPtr WdcFlushableWriter::getLocalPath(size_t index) const {
    auto name = fwStr(*(*tmpDirs_)[index] + "/object-tmp-" + *WdcUtils::getUuid() + "-" +
                      std::to_string(CommonTimer::currentTimeMillis()) + "-local");
    VLOG(99) << "Start reading to local path " << *name;
    return name;
}

// The caller owns the returned file and deletes it. failed_ is not touched here; rebuild sets it
// on null.
WdcFlushableWriter::StringPtr WdcFlushableWriter::readToLocal(const Ctx& ctx) {
    if (!tmpDirs_ || tmpDirs_->empty()) {
        ctx->setError(4115, "Failed to open local path , maybe disk error");
        return nullptr;
    }
    // The clock picks the directory: at 1000 ms with three directories, 1000 % 3 gives index 1. If
    // that directory fails, no other one is tried.
    const size_t index = static_cast<size_t>(CommonTimer::currentTimeMillis()) % tmpDirs_->size();
    const auto local = getLocalPath(index);
    WdcBlockletWriter staging;
    if (staging.open(local, length_) != 0) {
        LOG(WARNING) << "Failed to open local path " << *local << ", maybe disk error.";
        ctx->setError(4115, fwStr("Failed to open local path " + *local + ", maybe disk error"));
        return nullptr;
    }
    WdcCommonReader reader(options_, config_, metricsLabel_);
    reader.init(ctx, path_, length_, false);
    if (ctx->isOk()) {
        std::string page(static_cast<size_t>(std::min(blockletSize_, length_)), '\0');
        for (int64_t offset = 0; offset < length_;) {
            const int64_t want = std::min(blockletSize_, length_ - offset);
            reader.pread(ctx, offset, want, page.data());
            if (!ctx->isOk()) break;
            if (staging.write(page.data(), static_cast<uint64_t>(want)) != 0) {
                ctx->setError(4115, fwStr("Failed to write local path " + *local + ", maybe disk error"));
                break;
            }
            offset += want;
        }
        // Shares ctx with the copy, so an error set while closing also counts as a failed copy
        // below.
        reader.close(ctx);
    }
    if (!ctx->isOk()) {
        staging.closeDelete();
        return nullptr;
    }
    if (staging.close() != 0) {
        WcomFileUtil::deleteFile(local->c_str());
        ctx->setError(4115, fwStr("Failed to close local path " + *local + ", maybe disk error"));
        return nullptr;
    }
    return local;
}
