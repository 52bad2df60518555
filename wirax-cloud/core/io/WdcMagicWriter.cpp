/*
 * Writes a task's file as a multipart upload to its destination object and leaves that upload
 * open, so the data does not appear there until the job commits. init settles the destination,
 * write passes bytes to the inner writer, and close ends the inner writer without completing the
 * object and calls magicCommit. That records the upload id and parts either in memory, for
 * getFinalizeReply, or in the store as an empty holder object and a ".pending" JSON object. A
 * failed close is kept in closeCode_ and closeMessage_, so later writes and closes report a
 * failure too.
 */
#include "wirax-cloud/core/io/WdcMagicWriter.h"

#include <utility>

#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-cloud/ccapi/common/WdcStoreConfig.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/WdcUrl.h"
#include "wirax-cloud/core/io/WdcMagicCommitPaths.h"
#include "wirax-cloud/core/io/WdcObjectCommitData.h"
#include "wirax-cloud/core/io/WdcObjectWriters.h"
#include "wirax-cloud/core/object/call/WdcDeleteObjectInnerCall.h"
#include "wirax-cloud/core/object/call/WdcPutObjectInnerCall.h"
#include "wirax-store/core/WdoFileMetaInfo.h"
#include "wirax-store/core/WdoGetFinalizeReplyResult.h"
#include "wirax-store/core/WdoMetricsService.h"
#include "wirax-store/core/WdoPath.h"
#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"
#include "wirax-store/core/WdoXAttr.h"

namespace {

using StringPtr = std::shared_ptr<std::string>;

// Paths in log lines and messages, without their user info.
std::string mwShown(const StringPtr& text) {
    return text ? WdcObjectCommitData::withoutUserInfo(*text) : std::string("<null>");
}

bool mwMissing(const StringPtr& text) { return !text || text->empty(); }

}  // namespace

// Members are initialised in the order the class declares them, so innerWriter_ must be declared
// ahead of config_: it copies config before config_ moves it away. In the other order the inner
// writer would get a null config.
WdcMagicWriter::WdcMagicWriter(std::shared_ptr<WdcObjectHttpOptions> options, std::shared_ptr<WdcStoreConfig> config,
                               int64_t largePartThreshold, int64_t estimatedMaxFileLength, StringPtr realPath,
                               StringPtr destinationKey, StringPtr uri)
    : innerWriter_(
          std::make_shared<WdcCommonWriter>(std::move(options), config, largePartThreshold, estimatedMaxFileLength)),
      config_(std::move(config)),
      realPath_(std::move(realPath)),
      destinationKey_(std::move(destinationKey)),
      uri_(std::move(uri)) {}

// Without a config the record goes to the store.
bool WdcMagicWriter::inMemoryTracker() const { return config_ && config_->magicInmemTrackerEnable; }

void WdcMagicWriter::init(Ctx ctx, StringPtr path, StringPtr storageClass, StringPtr checksum2, bool createParent,
                          StringPtr metricsLabel) {
    holderPath_ = path;
    metricsLabel_ = metricsLabel;
    // One missing value is enough to derive all three again, so that they agree with each other.
    if (mwMissing(realPath_) || mwMissing(destinationKey_) || mwMissing(uri_)) genMagicPath(ctx);
    // The inner writer opens on realPath_, the destination, and not on path, which names the
    // holder.
    innerWriter_->init(ctx, realPath_, std::move(storageClass), std::move(checksum2), createParent,
                       std::move(metricsLabel));
}

// Fills realPath_, destinationKey_ and uri_ from the holder path: for the path
// /out/__magic/job/part the key is /out/part. The key stays plain, while uri_ is percent-encoded.
void WdcMagicWriter::genMagicPath(const Ctx& ctx) {
    realPath_ = WdcMagicCommitPaths(holderPath_).getDestinationPath();
    WdoPath parsed(realPath_);
    auto parseCtx = std::make_shared<WdcStoreHandleCtx>();
    parsed.init(parseCtx);
    if (parseCtx->isOk() && parsed.valid) {
        destinationKey_ = parsed.getPath();
        uri_ = WdcMagicCommitPaths::getFinalUri(realPath_);
        VLOG(99) << "Java side magic path is empty, fallback to use WdcMagicCommitPaths, realPath "
                 << mwShown(realPath_) << " destinationKey " << (destinationKey_ ? *destinationKey_ : "<null>")
                 << " uri " << mwShown(uri_);
        return;
    }
    // A parse can end without an error and still leave the URI invalid; there is then no code to
    // pass on, so 4112 is set.
    if (parseCtx->isOk()) {
        ctx->setError(4112, std::make_shared<std::string>("Invalid url for the path " + mwShown(realPath_)));
    } else {
        ctx->setError(parseCtx->getStatus()->code, parseCtx->getErrMsg());
    }
    LOG(WARNING) << "uri decode failed: " << mwShown(realPath_);
}

// A writer whose data or commit failed reports that before anything else it would say: no
// later call may look like a sound stream.
bool WdcMagicWriter::reportFailure(const Ctx& ctx) const {
    // closeCode_ catches a commit that failed after the inner writer itself had closed without
    // error.
    if (!innerWriter_->hasFailed() && closeCode_ == 0) return false;
    ctx->setError(kAlreadyFailedCode, kAlreadyFailedMessage);
    return true;
}

void WdcMagicWriter::write(Ctx ctx, const char* data, int64_t length) {
    if (!reportFailure(ctx)) innerWriter_->write(ctx, data, length);
}

void WdcMagicWriter::flush(Ctx ctx) {
    if (!reportFailure(ctx)) innerWriter_->flush(ctx);
}

void WdcMagicWriter::directUpload(Ctx ctx, const char* /*data*/, int64_t /*length*/) {
    if (reportFailure(ctx)) return;
    // A direct upload completes an object at once: there would be no open upload to record.
    ctx->setError(4001, "Direct upload is not supported under a magic path");
}

void WdcMagicWriter::close(Ctx ctx, bool /*completeFile*/) {
    if (closed_) {
        // The first close settled the commit: a second one reports its outcome again and
        // never records an upload that may have been aborted since.
        if (closeCode_ != 0) ctx->setError(closeCode_, std::make_shared<std::string>(closeMessage_));
        return;
    }
    // Set before the work starts, so a close that fails is not tried again.
    closed_ = true;
    // Passing false leaves the upload uncompleted; its id and parts are what magicCommit records.
    innerWriter_->close(ctx, false);
    if (!ctx->isOk()) {
        LOG(ERROR) << "close multi part upload failed, so do not commit";
    } else {
        magicCommit(ctx);
    }
    // Covers a failed inner close and a failed commit alike; reportFailure reads closeCode_ as
    // well.
    if (!ctx->isOk()) {
        closeCode_ = ctx->getStatus()->code;
        auto message = ctx->getErrMsg();
        closeMessage_ = message ? *message : std::string("<null>");
    }
}

// Builds one record of the open upload and hands it over in one of two ways. The pending path is
// the holder path plus ".pending", so /out/__magic/job/part gets /out/__magic/job/part.pending.
// Where the record cannot be made or stored, the upload is aborted, since no commit could find it
// later.
void WdcMagicWriter::magicCommit(const Ctx& ctx) {
    const StringPtr pendingPath = std::make_shared<std::string>((holderPath_ ? *holderPath_ : "") + ".pending");
    WdoPath holder(holderPath_);
    auto parseCtx = std::make_shared<WdcStoreHandleCtx>();
    holder.init(parseCtx);
    if (!parseCtx->isOk() || !holder.valid) {
        // The data sits in an upload nobody could find: drop it and say so.
        LOG(ERROR) << "uri decode failed: " << mwShown(holderPath_);
        innerWriter_->abortOpenUpload();
        ctx->setError(4112, std::make_shared<std::string>("Invalid url for the path " + mwShown(holderPath_)));
        return;
    }
    WdcObjectCommitData record;
    record.touch(CommonTimer::currentTimeMillis());
    record.setDestinationKey(destinationKey_);
    record.setBucket(holder.bucket);
    record.setUri(uri_);
    record.setUploadId(innerWriter_->getUploadId());
    record.setChecksum(std::make_shared<std::string>(std::to_string(innerWriter_->getCrc64())));
    auto innerReply = innerWriter_->getFinalizeReply();
    if (innerReply && innerReply->parts) {
        for (const auto& part : *innerReply->parts) {
            record.addEtag(part->etag);
            record.addLength(part->size);
        }
    }
    // With the in-memory tracker neither the holder nor the pending object is written: the record
    // leaves through getFinalizeReply, and the upload stays open.
    if (inMemoryTracker()) {
        auto reply = std::make_shared<WdoGetFinalizeReplyResult>();
        reply->checksum = std::make_shared<std::string>(record.checksum);
        reply->bucket = std::make_shared<std::string>(record.bucket);
        reply->uri = std::make_shared<std::string>(record.uri);
        reply->destinationKey = std::make_shared<std::string>(record.destinationKey);
        reply->uploadId = std::make_shared<std::string>(record.uploadId);
        reply->date = std::make_shared<std::string>(record.date);
        reply->created = record.created;
        reply->saved = record.saved;
        if (innerReply && innerReply->parts) reply->parts = innerReply->parts;
        finalizeReply_ = std::move(reply);
        VLOG(99) << "skip write commit data to " << mwShown(holderPath_);
        return;
    }
    auto json = record.toJson();
    if (!json) {
        innerWriter_->abortOpenUpload();
        ctx->setError(4112, std::make_shared<std::string>(json.error()));
        return;
    }
    VLOG(99) << "start magic commit holderPath = " << mwShown(holderPath_) << "\n commitData = " << *json;
    // The holder goes first, with no body and the data's length as an attribute. The pending
    // record follows only if that worked, and its -1 means no attribute.
    magicCommitPath(ctx, holderPath_, "", 0, record.length);
    const bool pendingSent = ctx->isOk();
    if (pendingSent) magicCommitPath(ctx, pendingPath, json->data(), static_cast<int64_t>(json->size()), -1);
    if (ctx->isOk()) return;
    // A commit that is not fully recorded is no commit: neither the upload nor a holder
    // stays without its pending record. A failed PUT may have been stored all the same,
    // so whatever was sent is removed.
    removeObject(holderPath_);
    if (pendingSent) removeObject(pendingPath);
    innerWriter_->abortOpenUpload();
}

// Best effort: it works on contexts of its own, so a failed delete is logged and the error that
// broke the commit stays in the caller's ctx. A path that does not parse is skipped.
void WdcMagicWriter::removeObject(const StringPtr& path) {
    auto url = std::make_shared<WdcUrl>(path);
    auto parseCtx = std::make_shared<WdcStoreHandleCtx>();
    url->init(parseCtx);
    if (!parseCtx->isOk()) return;
    WdcDeleteObjectInnerCall call(innerWriter_->getOptions());
    call.setBucket(url->bucket);
    call.setObject(url->objectPath);
    auto callCtx = std::make_shared<WdcStoreHandleCtx>();
    call.execute(callCtx);
    if (!callCtx->isOk()) {
        auto message = callCtx->getErrMsg();
        LOG(WARNING) << "Failed to remove " << mwShown(path)
                     << " of a failed magic commit: " << (message ? *message : std::string("<null>"));
    }
}

void WdcMagicWriter::magicCommitPath(const Ctx& ctx, const StringPtr& path, const char* data, int64_t length,
                                     int64_t holderLength) {
    auto url = std::make_shared<WdcUrl>(path);
    auto parseCtx = std::make_shared<WdcStoreHandleCtx>();
    url->init(parseCtx);
    if (!parseCtx->isOk()) {
        ctx->setError(parseCtx->getStatus()->code, parseCtx->getErrMsg());
        return;
    }
    WdcPutObjectInnerCall call(innerWriter_->getOptions());
    call.setBucket(url->bucket);
    call.setObject(url->objectPath);
    call.setBody(data, static_cast<size_t>(length));
    // Zero counts as a length, so the holder of an empty file gets the attribute too. The holder's
    // own body is empty; for a file of 5000 bytes the attribute reads "5000".
    if (holderLength >= 0) {
        // The attribute travels with the holder itself: there is no moment at which the
        // holder exists without it, and no self-copy that some stores refuse.
        auto xattrs = std::make_shared<WdoFileMetaInfo::XAttrList>();
        auto attribute = std::make_shared<WdoXAttr>();
        attribute->setName(std::make_shared<std::string>("magic-data-length"));
        attribute->setValue(std::make_shared<std::string>(std::to_string(holderLength)));
        xattrs->push_back(std::move(attribute));
        auto meta = std::make_shared<WdoFileMetaInfo>();
        meta->setXAttrs(std::move(xattrs));
        call.setMetaInfo(std::move(meta));
    }
    auto callCtx = std::make_shared<WdcStoreHandleCtx>();
    call.execute(callCtx);
    auto metrics = WdoStoreCore::getInstance().getMetricsService();
    // Counted before the outcome is looked at, so failed PUTs are included. At level 3 or above, a
    // commit that stores both objects adds 2.
    if (metrics && metrics->getMetricsLevel() > 2) {
        metrics->incCounter(WDO_METRICS_DYNAMIC, "wiraxsdk_stream_putObject_count",
                            {metricsLabel_ ? *metricsLabel_ : ""}, 1);
    }
    if (!callCtx->isOk()) ctx->setError(callCtx->getStatus()->code, callCtx->getErrMsg());
}

void WdcMagicWriter::cleanUp() { innerWriter_->cleanUp(); }

std::shared_ptr<WdoGetFinalizeReplyResult> WdcMagicWriter::getFinalizeReply() {
    // This reply is filled by magicCommit, so it is there only after a close that succeeded.
    // Without the tracker the inner writer's own reply is passed on.
    if (inMemoryTracker()) return finalizeReply_;
    return innerWriter_->getFinalizeReply();
}
