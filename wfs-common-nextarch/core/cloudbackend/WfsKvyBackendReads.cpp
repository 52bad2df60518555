// Reads and restores of the object-store adapter.
#include "wfs-common-nextarch/core/cloudbackend/WfsKvyBackend.h"

#include "wirax-base/core/Spd2GlogLogMessage.h"

#include "wfs-common-nextarch/core/cloudbackend/WfsKvyUrlParser.h"
#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/WcomSecretMask.h"
#include "wirax-store/core/WdoObjectOperation.h"
#include "wirax-store/core/WdoObjectOptionRecords.h"
#include "wirax-store/core/WdoOperationOptions.h"
#include "wirax-store/core/WdoRestoreObjectCall.h"
#include "wirax-store/core/WdoStore.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"

namespace {
// URLs in trace lines never show user info.
std::string shownUrl(const std::shared_ptr<std::string>& url) {
    return url ? WcomSecretMask::maskUrlSecrets(*url) : std::string("<null>");
}

std::string storeMessage(const std::shared_ptr<WdoStoreHandleCtx>& ctx, const char* none) {
    auto status = ctx->getStatus();
    return status && status->message ? *status->message : std::string(none);
}

// The request's options reach the store record as they are, credentials included.
void takeRequestOptions(const std::shared_ptr<WdoOperationOptions>& from, WdoOperationOptions& to) {
    if (!from) return;
    for (const auto& [key, value] : from->getAll()) to.setString(key, value);
    if (from->credentialsProviderOptions) to.credentialsProviderOptions = from->credentialsProviderOptions;
}
}  // namespace

std::shared_ptr<WfsStatus> WfsKvyBackend::restoreObject(const std::shared_ptr<WfsBeRestoreRequest>& request) {
    VLOG(99) << "Restore object " << shownUrl(request->path);
    CommonTimer timer;
    WfsKvyUrlParser url(request->path ? *request->path : std::string());
    if (!url.isOk()) return url.status;
    auto ctx = store->createStoreHandleCtx(nullptr);
    auto options = objectOperation->restoreObjectOptions(ctx);
    if (!ctx->isOk() || !options) return WfsStatus::InvalidArgument(storeMessage(ctx, "<null>"));
    options->bucket = url.bucket;
    options->key = url.objectKey;
    options->days = request->days;
    takeRequestOptions(request->options, *options);
    auto call = objectOperation->restoreObjectCall(ctx, options);
    if (!ctx->isOk() || !call) return WfsStatus::InvalidArgument(storeMessage(ctx, "<null>"));
    store->perform(ctx, call);
    if (!ctx->isOk()) return WfsStatus::IOError(storeMessage(ctx, "<null>"));
    VLOG(99) << "Successfully restore object " << shownUrl(request->path) << " time " << timer.elapsed2();
    return WfsStatus::OK();
}
