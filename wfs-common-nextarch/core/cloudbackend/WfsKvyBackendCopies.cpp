// Copies of the object-store adapter: one object in one server-side copy, or a whole path
// through the store's path-level copy.
#include "wfs-common-nextarch/core/cloudbackend/WfsKvyBackend.h"

#include <vector>

#include "wfs-common-nextarch/core/cloudbackend/WfsKvyBackendFrame.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsKvyUrlParser.h"
#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-base/core/WcomPageMarkerGuard.h"
#include "wirax-store/core/WdoCopyCall.h"
#include "wirax-store/core/WdoCopyObjectCall.h"
#include "wirax-store/core/WdoIOOperation.h"
#include "wirax-store/core/WdoObjectOperation.h"
#include "wirax-store/core/WdoObjectOptionRecords.h"
#include "wirax-store/core/WdoOperationOptions.h"
#include "wirax-store/core/WdoStore.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"

// Own names inside the anonymous namespace: the adapter's sources may share one unit.
namespace {
namespace copies {
std::string parentOf(const std::string& key) { return key.empty() || key.back() == '/' ? key : key + "/"; }

// The path-level copy for a store whose IO table has none yet: the same rules, made of the
// adapter's own operations. A file is one copy that refuses to overwrite; a directory is
// every object under it (its markers included), each refusing to overwrite, in listing
// order. Both paths must lie in one bucket. Stops at the first failure; what was copied stays.
std::shared_ptr<WfsStatus> copyPathByObjects(WfsKvyBackend& backend, const std::shared_ptr<WfsBeCopyRequest>& request) {
    WfsKvyUrlParser from(request->path ? *request->path : std::string());
    if (!from.isOk()) return from.status;
    WfsKvyUrlParser to(request->dstPath ? *request->dstPath : std::string());
    if (!to.isOk()) return to.status;
    if (*from.bucket != *to.bucket) {
        // The store's own words for it (code 4131 there); the adapter reports it as an IO error.
        return WfsStatus::IOError("rename srcBucket and dstBucket should be same, , srcBucket: " + *from.bucket +
                                  ", dstBucket: " + *to.bucket);
    }
    auto guarded = std::make_shared<WdoOperationOptions>();
    WfsKvyBackendFrame::mergeOptions(request->options, *guarded);
    guarded->setString("WDO_COPY_OBJECT_OPTS_FORBID_OVERWRITE", "true");
    auto copyOne = [&](const std::string& srcKey, const std::string& dstKey) {
        auto one = std::make_shared<WfsBeCopyRequest>(std::make_shared<std::string>(from.getRoot() + "/" + srcKey),
                                                      std::make_shared<std::string>(to.getRoot() + "/" + dstKey));
        one->options = guarded;
        return backend.copyFile(one);
    };

    auto exists = [&](const std::string& key) {
        auto head = std::make_shared<WfsBeHeadObjectRequest>();
        head->path = std::make_shared<std::string>(from.getRoot() + "/" + key);
        head->options = request->options;
        return backend.headObject(head)->ok();
    };

    const std::string srcKey = *from.objectKey;
    if (!srcKey.empty() && srcKey.back() != '/' && exists(srcKey)) return copyOne(srcKey, *to.objectKey);
    const std::string srcDir = parentOf(srcKey);
    const std::string dstDir = parentOf(*to.objectKey);
    std::vector<std::shared_ptr<WfsKvyFileStatus>> entries;
    auto list = std::make_shared<WfsBeListRequest>();
    list->path = std::make_shared<std::string>(from.getRoot() + "/" + srcDir);
    list->recursive = true;
    list->options = request->options;
    list->entries = &entries;
    // The listing's marker is the adapter's own: each must be new to this listing.
    WcomPageMarkerGuard guard(WcomPageMarkerGuard::Kind::kOpaque);
    do {
        auto status = backend.list(list);
        if (!status->ok()) return status;
        if (list->truncated && !guard.advance(list->marker ? std::string_view(*list->marker) : std::string_view()))
            return WfsStatus::IOError("listing of " + WfsKvyBackendFrame::shownUrl(list->path) +
                                      " is truncated, a page " + guard.refusal());
    } while (list->truncated);
    if (entries.empty() && (srcDir.empty() || !exists(srcDir)))
        return WfsStatus::IOError("No such file or directory: " + WfsKvyBackendFrame::shownUrl(request->path));
    // The directory's own marker first, when it has one, so the destination directory
    // exists as the source does.
    if (!srcDir.empty() && exists(srcDir)) {
        if (auto status = copyOne(srcDir, dstDir); !status->ok()) return status;
    }
    for (const auto& entry : entries) {
        WfsKvyUrlParser at(entry->path ? *entry->path : std::string());
        if (!at.isOk()) return at.status;
        std::string key = *at.objectKey;
        if (entry->type == 0) key = parentOf(key);  // a directory marker "dir/"
        if (key.compare(0, srcDir.size(), srcDir) != 0) continue;
        // Directories listed without a marker of their own exist through their objects.
        if (entry->type == 0 && !exists(key)) continue;
        auto status = copyOne(key, dstDir + key.substr(srcDir.size()));
        if (!status->ok()) return status;
    }
    return WfsStatus::OK();
}
}  // namespace copies
}  // namespace

std::shared_ptr<WfsStatus> WfsKvyBackend::copyFile(const std::shared_ptr<WfsBeCopyRequest>& request) {
    VLOG(99) << "Copy file " << WfsKvyBackendFrame::shownUrl(request->path) << " to "
             << WfsKvyBackendFrame::shownUrl(request->dstPath);
    CommonTimer timer;
    WfsKvyUrlParser from(request->path ? *request->path : std::string());
    if (!from.isOk()) return from.status;
    WfsKvyUrlParser to(request->dstPath ? *request->dstPath : std::string());
    if (!to.isOk()) return to.status;
    auto ctx = store->createStoreHandleCtx(nullptr);
    auto options = objectOperation->copyObjectOptions(ctx);
    if (!ctx->isOk() || !options) return WfsKvyBackendFrame::notBuilt(ctx);
    options->srcBucket = from.bucket;
    options->srcKey = from.objectKey;
    options->bucket = to.bucket;
    options->key = to.objectKey;
    options->storageClass = request->storageClass;
    if (request->taggingDirective) options->taggingDirective = true;
    WfsKvyBackendFrame::mergeOptions(request->options, *options);
    auto call = objectOperation->copyObjectCall(ctx, options);
    if (!ctx->isOk() || !call) return WfsKvyBackendFrame::notBuilt(ctx);
    store->perform(ctx, call);
    if (!ctx->isOk()) return WfsStatus::IOError(WfsKvyBackendFrame::message(ctx, kWcomNullText));
    VLOG(99) << "Successfully copy file " << WfsKvyBackendFrame::shownUrl(request->path) << " to "
             << WfsKvyBackendFrame::shownUrl(request->dstPath) << " time " << timer.elapsed2();
    return WfsStatus::OK();
}

std::shared_ptr<WfsStatus> WfsKvyBackend::copyDir(const std::shared_ptr<WfsBeCopyRequest>& request) {
    VLOG(99) << "Copy dir " << WfsKvyBackendFrame::shownUrl(request->path) << " to "
             << WfsKvyBackendFrame::shownUrl(request->dstPath);
    CommonTimer timer;
    auto ctx = store->createStoreHandleCtx(nullptr);
    auto options = ioOperation->copyOptions(ctx);
    if (!ctx->isOk() || !options) return WfsKvyBackendFrame::notBuilt(ctx);
    options->path = request->path;
    options->srcPath = request->path;
    options->dstPath = request->dstPath;
    WfsKvyBackendFrame::mergeOptions(request->options, *options);
    auto call = ioOperation->copyCall(ctx, options);
    std::shared_ptr<WfsStatus> result;
    if (!call && WfsKvyBackendFrame::refused(ctx)) {
        result = copies::copyPathByObjects(*this, request);
    } else if (!ctx->isOk() || !call) {
        return WfsKvyBackendFrame::notBuilt(ctx);
    } else {
        store->perform(ctx, call);
        result = ctx->isOk() ? WfsStatus::OK() : WfsStatus::IOError(WfsKvyBackendFrame::message(ctx, kWcomNullText));
    }
    if (!result->ok()) return result->getCode() == WfsCode::IOError ? result : WfsStatus::IOError(result->getMessage());
    VLOG(99) << "Successfully copy dir " << WfsKvyBackendFrame::shownUrl(request->path) << " to "
             << WfsKvyBackendFrame::shownUrl(request->dstPath) << " time " << timer.elapsed2();
    return WfsStatus::OK();
}
