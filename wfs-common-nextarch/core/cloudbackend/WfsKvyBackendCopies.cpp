// Copies of the object-store adapter: one object in one server-side copy, or a whole path
// through the store's path-level copy.
#include "wfs-common-nextarch/core/cloudbackend/WfsKvyBackend.h"

#include "wfs-common-nextarch/core/cloudbackend/WfsKvyBackendFrame.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsKvyUrlParser.h"
#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-store/core/WdoCopyCall.h"
#include "wirax-store/core/WdoCopyObjectCall.h"
#include "wirax-store/core/WdoIOOperation.h"
#include "wirax-store/core/WdoObjectOperation.h"
#include "wirax-store/core/WdoObjectOptionRecords.h"
#include "wirax-store/core/WdoOperationOptions.h"
#include "wirax-store/core/WdoStore.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"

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
    if (!ctx->isOk() || !call) return WfsKvyBackendFrame::notBuilt(ctx);
    store->perform(ctx, call);
    if (!ctx->isOk()) return WfsStatus::IOError(WfsKvyBackendFrame::message(ctx, kWcomNullText));
    VLOG(99) << "Successfully copy dir " << WfsKvyBackendFrame::shownUrl(request->path) << " to "
             << WfsKvyBackendFrame::shownUrl(request->dstPath) << " time " << timer.elapsed2();
    return WfsStatus::OK();
}
