// Multipart copy of the object-store adapter: a multipart upload whose parts are
// server-side range copies of the source, checked against the store's part list before
// it is completed.
#include "wfs-common-nextarch/core/cloudbackend/WfsKvyBackend.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "wirax-base/core/Spd2GlogLogMessage.h"

#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsKvyBackendFrame.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsKvyUrlParser.h"
#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-base/core/WcomPageMarkerGuard.h"
#include "wirax-store/core/WdoListPartsCall.h"
#include "wirax-store/core/WdoListPartsResult.h"
#include "wirax-store/core/WdoObjectOperation.h"
#include "wirax-store/core/WdoObjectOptionRecords.h"
#include "wirax-store/core/WdoObjectPartInfo.h"
#include "wirax-store/core/WdoOperationOptions.h"
#include "wirax-store/core/WdoStore.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"
#include "wirax-store/core/WdoUploadPartCopyCall.h"
#include "wirax-store/core/WdoUploadPartCopyResult.h"

namespace {
constexpr int32_t kListedPartsPerPage = 1000;

using CopyPartList = std::vector<std::shared_ptr<WdoObjectPartInfo>>;

bool samePartEtag(const std::shared_ptr<std::string>& a, const std::shared_ptr<std::string>& b) {
    if (!a || !b) return !a && !b;
    return *a == *b;
}

// One page of the upload's parts from the marker on; the next marker and the truncated
// flag come back through the page.
std::shared_ptr<WfsStatus> listCopiedPartsPage(const std::shared_ptr<WdoStore>& store,
                                               const std::shared_ptr<WdoObjectOperation>& table,
                                               const WfsKvyUrlParser& url, const std::shared_ptr<std::string>& uploadId,
                                               int32_t marker,
                                               const std::shared_ptr<WdoOperationOptions>& requestOptions,
                                               std::shared_ptr<WdoListPartsResult>& page) {
    auto ctx = store->createStoreHandleCtx(nullptr);
    auto options = table->listPartsOptions(ctx);
    if (!ctx->isOk() || !options) return WfsKvyBackendFrame::notBuilt(ctx);
    options->bucket = url.bucket;
    options->key = url.objectKey;
    options->maxParts = kListedPartsPerPage;
    options->uploadId = uploadId;
    options->partNumberMarker = marker;
    WfsKvyBackendFrame::mergeOptions(requestOptions, *options);
    auto call = table->listPartsCall(ctx, options);
    if (!ctx->isOk() || !call) return WfsKvyBackendFrame::notBuilt(ctx);
    store->perform(ctx, call);
    if (!ctx->isOk() || !call->result) return WfsStatus::IOError(WfsKvyBackendFrame::message(ctx, kWcomNullText));
    page = call->result;
    return WfsStatus::OK();
}
}  // namespace

std::shared_ptr<WfsStatus> WfsKvyBackend::copyPart(const std::shared_ptr<WfsBeCopyPartRequest>& request) {
    VLOG(99) << "Copy part " << request->partNumber << " range [" << request->rangeStart << "~" << request->rangeEnd
             << ") from " << WfsKvyBackendFrame::shownUrl(request->path) << " to "
             << WfsKvyBackendFrame::shownUrl(request->dstPath);
    CommonTimer timer;
    WfsKvyUrlParser from(request->path ? *request->path : std::string());
    if (!from.isOk()) return from.status;
    WfsKvyUrlParser to(request->dstPath ? *request->dstPath : std::string());
    if (!to.isOk()) return to.status;
    auto ctx = store->createStoreHandleCtx(nullptr);
    auto options = objectOperation->uploadPartCopyOptions(ctx);
    if (!ctx->isOk() || !options) return WfsKvyBackendFrame::notBuilt(ctx);
    options->bucket = to.bucket;
    options->key = to.objectKey;
    options->srcBucket = from.bucket;
    options->srcKey = from.objectKey;
    options->uploadId = request->uploadId;
    options->partNumber = request->partNumber;
    options->useRange = true;
    options->rangeStart = request->rangeStart;
    options->rangeEnd = request->rangeEnd;
    WfsKvyBackendFrame::mergeOptions(request->options, *options);
    auto call = objectOperation->uploadPartCopyCall(ctx, options);
    if (!ctx->isOk() || !call) return WfsKvyBackendFrame::notBuilt(ctx);
    store->perform(ctx, call);
    if (!ctx->isOk() || !call->result) return WfsStatus::IOError(WfsKvyBackendFrame::message(ctx, kWcomNullText));
    if (request->etag != nullptr) *request->etag = call->result->etag;
    VLOG(11) << "Successfully copy part " << request->partNumber << " range [ " << request->rangeStart << "~"
             << request->rangeEnd << " ) from " << WfsKvyBackendFrame::shownUrl(request->path) << " to "
             << WfsKvyBackendFrame::shownUrl(request->dstPath) << " time " << timer.elapsed2();
    return WfsStatus::OK();
}

std::shared_ptr<WfsStatus> WfsKvyBackend::multiPartCopyFile(const std::shared_ptr<WfsBeMultiPartCopyRequest>& request) {
    VLOG(99) << "MultiPartCopy file " << WfsKvyBackendFrame::shownUrl(request->path) << " to "
             << WfsKvyBackendFrame::shownUrl(request->dstPath) << " size " << request->size << " partSize "
             << request->partSize;
    CommonTimer timer;
    // A part size of 0 would divide by zero, a negative size copy nothing as if it were done.
    if (request->partSize <= 0)
        return WfsStatus::InvalidArgument("part size " + std::to_string(request->partSize) + " is not above 0");
    if (request->size < 0) return WfsStatus::InvalidArgument("size " + std::to_string(request->size) + " is negative");
    // Both URLs are checked before an upload is opened that a bad source would only abort.
    WfsKvyUrlParser from(request->path ? *request->path : std::string());
    if (!from.isOk()) return from.status;
    WfsKvyUrlParser to(request->dstPath ? *request->dstPath : std::string());
    if (!to.isOk()) return to.status;
    if (request->taggingDirective) {
        if (!request->options) request->options = std::make_shared<WdoOperationOptions>();
        request->options->setString(WfsConstant::TAG_DIRECTIVE, WfsConstant::TAG_COPY_MODE);
    }

    std::shared_ptr<std::string> uploadId;
    auto opened = initUpload(std::make_shared<WfsBeInitUploadRequest>(request->dstPath, uploadId, request->storageClass,
                                                                      nullptr, request->options));
    if (!opened->ok()) return opened;

    // Every road out after the upload was opened drops it with the caller's options, so
    // it is aborted with the same credentials that opened it. A failed abort leaves the
    // first failure as the result.
    auto abandon = [&](const std::shared_ptr<WfsStatus>& failure, bool checkRoad) {
        auto abort = std::make_shared<WfsBeAbortUploadRequest>(request->dstPath, uploadId);
        abort->options = request->options;
        auto aborted = abortUpload(abort);
        if (!aborted->ok())
            LOG(WARNING) << "Failed to abort " << WfsKvyBackendFrame::shownUrl(request->dstPath) << " uploadId "
                         << WfsKvyBackendFrame::orNull(uploadId) << ", errMsg: " << aborted->getMessage()
                         << (checkRoad ? " for " + WfsKvyBackendFrame::shownUrl(request->dstPath) : std::string());
        return failure;
    };

    const int64_t parts = request->size / request->partSize + (request->size % request->partSize != 0 ? 1 : 0);
    if (parts > INT32_MAX)
        return abandon(WfsStatus::InvalidArgument(std::to_string(parts) + " parts do not fit part numbers"), false);
    auto copied = std::make_shared<CopyPartList>();
    for (int64_t i = 1; i <= parts; ++i) {
        const int64_t start = (i - 1) * request->partSize;
        const int64_t end = start + std::min(request->partSize, request->size - start);
        std::shared_ptr<std::string> etag;
        auto status = copyPart(std::make_shared<WfsBeCopyPartRequest>(request->path, request->dstPath, uploadId,
                                                                      static_cast<int32_t>(i), start, end - 1,
                                                                      request->options, etag));
        if (!status->ok()) {
            LOG(WARNING) << "Failed to copy part " << WfsKvyBackendFrame::shownUrl(request->dstPath) << " uploadId "
                         << WfsKvyBackendFrame::orNull(uploadId) << ", part " << i << " range " << start << "~"
                         << end - 1 << ", errMsg: " << status->getMessage();
            return abandon(status, false);
        }
        auto info = std::make_shared<WdoObjectPartInfo>();
        info->partNumber = static_cast<int32_t>(i);
        info->size = end - start;
        info->etag = etag;
        copied->push_back(info);
    }

    // What the store holds for the upload must be exactly what was copied.
    int64_t listedTotal = 0;
    int32_t marker = 0;
    WcomPageMarkerGuard guard(WcomPageMarkerGuard::Kind::kOrderedKey);
    for (;;) {
        std::shared_ptr<WdoListPartsResult> page;
        auto listed = listCopiedPartsPage(store, objectOperation, to, uploadId, marker, request->options, page);
        if (!listed->ok()) return abandon(listed, false);
        for (const auto& part : page->partList ? *page->partList : CopyPartList{}) {
            if (part->partNumber < 1 || part->partNumber > static_cast<int64_t>(copied->size())) {
                const std::string text = "Cannot find part " + std::to_string(part->partNumber) + ", total part size " +
                                         std::to_string(copied->size()) + " for upload " +
                                         WfsKvyBackendFrame::orNull(uploadId) + " key " +
                                         WfsKvyBackendFrame::shownUrl(request->dstPath);
                LOG(WARNING) << text;
                return abandon(WfsStatus::IOError(text), true);
            }
            const auto& expected = (*copied)[static_cast<size_t>(part->partNumber - 1)];
            if (part->size != expected->size || !samePartEtag(part->etag, expected->etag)) {
                const std::string text =
                    " mismatch part info, actual size " + std::to_string(part->size) + " expect size " +
                    std::to_string(expected->size) + ", actual etag " + WfsKvyBackendFrame::orNull(part->etag) +
                    ", expect tag " + WfsKvyBackendFrame::orNull(expected->etag) + " for uploadId " +
                    WfsKvyBackendFrame::orNull(uploadId) + " for " + WfsKvyBackendFrame::shownUrl(request->dstPath);
                return abandon(WfsStatus::IOError(text), true);
            }
            listedTotal += part->size;
        }
        if (!page->truncated) break;
        // A truncated page must move the marker on, or the listing would never end.
        if (!guard.advance(int64_t{page->nextPartNumberMarker})) {
            const std::string text = "part listing of upload " + WfsKvyBackendFrame::orNull(uploadId) +
                                     " is truncated, a page " + guard.refusal() + " for " +
                                     WfsKvyBackendFrame::shownUrl(request->dstPath);
            return abandon(WfsStatus::IOError(text), true);
        }
        marker = page->nextPartNumberMarker;
    }
    if (listedTotal != request->size) {
        const std::string text = " mismatch size, actual size " + std::to_string(listedTotal) + " expect size " +
                                 std::to_string(request->size) + " for uploadId " +
                                 WfsKvyBackendFrame::orNull(uploadId) + " for " +
                                 WfsKvyBackendFrame::shownUrl(request->dstPath);
        return abandon(WfsStatus::IOError(text), true);
    }

    auto complete = std::make_shared<WfsBeCompleteUploadRequest>(request->dstPath, uploadId, copied);
    complete->options = request->options;
    auto completed = completeUpload(complete);
    if (!completed->ok()) {
        LOG(WARNING) << "Failed to complete upload " << WfsKvyBackendFrame::shownUrl(request->dstPath) << " upload "
                     << WfsKvyBackendFrame::orNull(uploadId) << ", errMsg: " << completed->getMessage();
        return abandon(completed, false);
    }
    VLOG(99) << "Successfully multiPartCopy file " << WfsKvyBackendFrame::shownUrl(request->path) << " to "
             << WfsKvyBackendFrame::shownUrl(request->dstPath) << " time " << timer.elapsed2();
    return completed;
}
