// Remove and mkdirs of the object-store adapter. The store's meta table deletes and creates
// paths; where this object store's table does not have the delete yet, the same path
// semantics are built here from single-object calls: a directory is the marker object
// "<key>/" and everything below "<key>/".
#include "wfs-common-nextarch/core/cloudbackend/WfsKvyBackend.h"

#include <vector>

#include "wfs-common-nextarch/core/cloudbackend/WfsKvyBackendFrame.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsKvyUrlParser.h"
#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-base/core/WcomPageMarkerGuard.h"
#include "wirax-store/core/WdoDeleteObjectCall.h"
#include "wirax-store/core/WdoFileStatus.h"
#include "wirax-store/core/WdoGetFileStatusCall.h"
#include "wirax-store/core/WdoHeadObjectCall.h"
#include "wirax-store/core/WdoHeadObjectResult.h"
#include "wirax-store/core/WdoListObjectsCall.h"
#include "wirax-store/core/WdoListObjectsResult.h"
#include "wirax-store/core/WdoMetaOperation.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"
#include "wirax-store/core/WdoMkdirCall.h"
#include "wirax-store/core/WdoObjectOperation.h"
#include "wirax-store/core/WdoObjectOptionRecords.h"
#include "wirax-store/core/WdoObjectSummary.h"
#include "wirax-store/core/WdoOperationOptions.h"
#include "wirax-store/core/WdoPutObjectCall.h"
#include "wirax-store/core/WdoRemoveCall.h"
#include "wirax-store/core/WdoStatus.h"
#include "wirax-store/core/WdoStore.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"

// Unity builds put the adapter's sources into one unit: these helpers keep a namespace of
// their own.
namespace {
namespace kvy_remove {

using Table = std::shared_ptr<WdoObjectOperation>;
using Store = std::shared_ptr<WdoStore>;
using Options = std::shared_ptr<WdoOperationOptions>;

// The outcome of one single-object request: done, the key is not there, or a failure.
struct Outcome {
    std::shared_ptr<WfsStatus> status;
    bool missing = false;
};

// One object request on `key`: the record made by `makeOptions` and completed by `fill`, the
// request's options merged in, the call made by `makeCall` and performed.
template <class MakeOptions, class Fill, class MakeCall>
Outcome onKey(const Store& store, const Options& requestOptions, const std::shared_ptr<std::string>& bucket,
              const std::string& key, MakeOptions makeOptions, Fill fill, MakeCall makeCall) {
    auto ctx = store->createStoreHandleCtx(nullptr);
    auto options = makeOptions(ctx);
    if (!ctx->isOk() || !options) return {WfsKvyBackendFrame::notBuilt(ctx)};
    options->bucket = bucket;
    options->key = WfsKvyBackendFrame::text(key);
    fill(*options);
    WfsKvyBackendFrame::mergeOptions(requestOptions, *options);
    auto call = makeCall(ctx, options);
    if (!ctx->isOk() || !call) return {WfsKvyBackendFrame::notBuilt(ctx)};
    store->perform(ctx, call);
    if (ctx->isOk()) return {WfsStatus::OK()};
    return {WfsStatus::IOError(WfsKvyBackendFrame::message(ctx, kWcomNullText)), WfsKvyBackendFrame::notFound(ctx)};
}

constexpr auto kNothingMore = [](auto&) {};

Outcome headKey(const Store& store, const Table& table, const Options& requestOptions,
                const std::shared_ptr<std::string>& bucket, const std::string& key) {
    return onKey(
        store, requestOptions, bucket, key, [&](const auto& ctx) { return table->headObjectOptions(ctx); },
        kNothingMore, [&](const auto& ctx, const auto& options) { return table->headObjectCall(ctx, options); });
}

std::shared_ptr<WfsStatus> deleteKey(const Store& store, const Table& table, const Options& requestOptions,
                                     const std::shared_ptr<std::string>& bucket, const std::string& key) {
    return onKey(
               store, requestOptions, bucket, key, [&](const auto& ctx) { return table->deleteObjectOptions(ctx); },
               kNothingMore,
               [&](const auto& ctx, const auto& options) { return table->deleteObjectCall(ctx, options); })
        .status;
}

// A directory marker: an empty object named "<key>/".
std::shared_ptr<WfsStatus> putMarker(const Store& store, const Table& table, const Options& requestOptions,
                                     const std::shared_ptr<std::string>& bucket, const std::string& marker) {
    static const char kEmpty[] = "";
    return onKey(
               store, requestOptions, bucket, marker, [&](const auto& ctx) { return table->putObjectOptions(ctx); },
               [](WdoPutObjectOptions& options) {
                   options.buffer = kEmpty;
                   options.length = 0;
               },
               [&](const auto& ctx, const auto& options) { return table->putObjectCall(ctx, options); })
        .status;
}

// One page of every key under `prefix` (no delimiter), in key order after the guard's
// current marker; a truncated page moves the guard to its last key.
std::shared_ptr<WfsStatus> keysPage(const Store& store, const Table& table, const Options& requestOptions,
                                    const std::shared_ptr<std::string>& bucket, const std::string& prefix,
                                    int32_t maxKeys, WcomPageMarkerGuard& marker, std::vector<std::string>& keys,
                                    bool& truncated) {
    auto ctx = store->createStoreHandleCtx(nullptr);
    auto options = table->listObjectsOptions(ctx);
    if (!ctx->isOk() || !options) return WfsKvyBackendFrame::notBuilt(ctx);
    options->bucket = bucket;
    options->key = WfsKvyBackendFrame::text(prefix);
    options->maxKeys = maxKeys;
    if (!marker.current().empty()) options->marker = WfsKvyBackendFrame::text(marker.current());
    WfsKvyBackendFrame::mergeOptions(requestOptions, *options);
    auto call = table->listObjectsCall(ctx, options);
    if (!ctx->isOk() || !call) return WfsKvyBackendFrame::notBuilt(ctx);
    store->perform(ctx, call);
    if (!ctx->isOk() || !call->result) return WfsStatus::IOError(WfsKvyBackendFrame::message(ctx, kWcomNullText));
    keys.clear();
    for (const auto& object : *call->result->objectList)
        if (object->getKey()) keys.push_back(*object->getKey());
    truncated = call->result->truncated;
    // Without a delimiter the page names no next marker: go on after its last key, which the
    // store's byte order puts beyond every key listed before.
    if (truncated && !marker.advance(keys.empty() ? std::string_view() : std::string_view(keys.back())))
        return WfsStatus::IOError("listing of " + prefix + " is truncated, a page " + marker.refusal());
    return WfsStatus::OK();
}

// After a delete the parent directory must go on existing even when its last entry is gone:
// its marker is written when it is missing. The bucket root has none.
std::shared_ptr<WfsStatus> keepParent(const Store& store, const Table& table, const Options& requestOptions,
                                      const std::shared_ptr<std::string>& bucket, const std::string& name) {
    const auto slash = name.rfind('/');
    if (slash == std::string::npos || slash == 0) return WfsStatus::OK();
    const std::string marker = name.substr(0, slash + 1);
    auto found = headKey(store, table, requestOptions, bucket, marker);
    if (found.status->ok()) return found.status;
    if (!found.missing) return found.status;
    return putMarker(store, table, requestOptions, bucket, marker);
}

std::shared_ptr<WfsStatus> removeThroughObjects(const Store& store, const Table& table,
                                                const std::shared_ptr<WfsBeRemoveRequest>& request) {
    WfsKvyUrlParser url(request->path ? *request->path : std::string());
    if (!url.isOk()) return url.status;
    std::string name = *url.objectKey;
    while (!name.empty() && name.back() == '/') name.pop_back();
    if (name.empty())
        return WfsStatus::IOError("Cannot delete the root directory " + WfsKvyBackendFrame::shownUrl(request->path));
    if (request->deleteWithVersions)
        return WfsStatus::InvalidArgument("Deleting the versions of " + WfsKvyBackendFrame::shownUrl(request->path) +
                                          " is not available on this object store");
    std::shared_ptr<WfsStatus> notFound;
    if (url.objectKey->back() != '/') {
        auto object = headKey(store, table, request->options, url.bucket, name);
        if (object.status->ok()) {
            auto deleted = deleteKey(store, table, request->options, url.bucket, name);
            return deleted->ok() ? keepParent(store, table, request->options, url.bucket, name) : deleted;
        }
        if (!object.missing) return object.status;
        notFound = object.status;
    }
    const std::string prefix = name + "/";
    WcomPageMarkerGuard marker(WcomPageMarkerGuard::Kind::kOrderedKey);
    std::vector<std::string> keys;
    bool truncated = false;
    // Without `recursive` two keys tell a non-empty directory from its marker alone.
    auto status = keysPage(store, table, request->options, url.bucket, prefix, request->recursive ? 1000 : 2, marker,
                           keys, truncated);
    if (!status->ok()) return status;
    if (keys.empty())
        return notFound ? notFound
                        : WfsStatus::IOError("File not found: " + WfsKvyBackendFrame::shownUrl(request->path));
    if (!request->recursive && (keys.size() > 1 || keys.front() != prefix))
        return WfsStatus::IOError("Cannot delete the non-empty directory " +
                                  WfsKvyBackendFrame::shownUrl(request->path) + " without recursive");
    while (true) {
        for (const auto& key : keys) {
            auto deleted = deleteKey(store, table, request->options, url.bucket, key);
            if (!deleted->ok()) return deleted;
        }
        if (!truncated) break;
        status = keysPage(store, table, request->options, url.bucket, prefix, 1000, marker, keys, truncated);
        if (!status->ok()) return status;
    }
    return keepParent(store, table, request->options, url.bucket, name);
}

}  // namespace kvy_remove
}  // namespace

std::shared_ptr<WfsStatus> WfsKvyBackend::remove(const std::shared_ptr<WfsBeRemoveRequest>& request) {
    VLOG(99) << "Remove path " << WfsKvyBackendFrame::shownUrl(request->path) << " recursive "
             << WfsKvyBackendFrame::flag(request->recursive) << " ignoreHidden "
             << WfsKvyBackendFrame::flag(request->ignoreHidden);
    CommonTimer timer;
    auto ctx = store->createStoreHandleCtx(nullptr);
    auto options = metaOperation->removeOptions(ctx);
    if (!ctx->isOk() || !options) return WfsKvyBackendFrame::notBuilt(ctx);
    options->path = request->path;
    options->recursive = request->recursive;
    options->ignoreHidden = request->ignoreHidden;
    options->withVersions = request->deleteWithVersions;
    WfsKvyBackendFrame::mergeOptions(request->options, *options);
    auto call = metaOperation->removeCall(ctx, options);
    std::shared_ptr<WfsStatus> status;
    if (!call && WfsKvyBackendFrame::refused(ctx)) {
        status = kvy_remove::removeThroughObjects(store, objectOperation, request);
    } else if (!ctx->isOk() || !call) {
        return WfsKvyBackendFrame::notBuilt(ctx);
    } else {
        store->perform(ctx, call);
        status = ctx->isOk() ? WfsStatus::OK() : WfsStatus::IOError(WfsKvyBackendFrame::message(ctx, kWcomNullText));
    }
    if (!status->ok()) {
        VLOG(1) << "Failed to delete path " << WfsKvyBackendFrame::shownUrl(request->path);
        return status;
    }
    VLOG(99) << "Successfully remove path " << WfsKvyBackendFrame::shownUrl(request->path) << " recursive "
             << WfsKvyBackendFrame::flag(request->recursive) << " ignoreHidden "
             << WfsKvyBackendFrame::flag(request->ignoreHidden) << " time " << timer.elapsed2();
    return status;
}

std::shared_ptr<WfsStatus> WfsKvyBackend::removeObject(const std::shared_ptr<WfsBeRemoveRequest>& request) {
    VLOG(99) << "Remove object " << WfsKvyBackendFrame::shownUrl(request->path) << " ignoreHidden "
             << WfsKvyBackendFrame::flag(request->ignoreHidden);
    CommonTimer timer;
    WfsKvyUrlParser url(request->path ? *request->path : std::string());
    if (!url.isOk()) return url.status;

    auto ctx = store->createStoreHandleCtx(nullptr);
    auto statusOptions = metaOperation->getFileStatusOptions(ctx);
    if (!ctx->isOk() || !statusOptions) return WfsKvyBackendFrame::notBuilt(ctx);
    statusOptions->path = request->path;
    statusOptions->versions = true;
    WfsKvyBackendFrame::mergeOptions(request->options, *statusOptions);
    auto statusCall = metaOperation->getFileStatusCall(ctx, statusOptions);
    if (!ctx->isOk() || !statusCall) return WfsKvyBackendFrame::notBuilt(ctx);
    store->perform(ctx, statusCall);
    auto found = ctx->isOk() ? WfsStatus::OK() : WfsStatus::IOError(WfsKvyBackendFrame::message(ctx, kWcomNullText));
    // A directory found under a key that names no marker is no object: deleting the key
    // would remove nothing and still report it removed.
    const auto& status = statusCall->result;
    if (found->ok() && status && status->type == 1 && !url.objectKey->ends_with('/'))
        found = WfsStatus::IOError("Path " + WfsKvyBackendFrame::shownUrl(request->path) +
                                   " is a directory, not an object");
    if (!found->ok()) {
        VLOG(1) << "Failed to get object status " << WfsKvyBackendFrame::shownUrl(request->path);
        return found;
    }

    ctx = store->createStoreHandleCtx(nullptr);
    auto options = objectOperation->deleteObjectOptions(ctx);
    if (!ctx->isOk() || !options) return WfsKvyBackendFrame::notBuilt(ctx);
    options->bucket = url.bucket;
    options->key = url.objectKey;
    WfsKvyBackendFrame::mergeOptions(request->options, *options);
    auto call = objectOperation->deleteObjectCall(ctx, options);
    if (!ctx->isOk() || !call) return WfsKvyBackendFrame::notBuilt(ctx);
    store->perform(ctx, call);
    if (!ctx->isOk()) {
        VLOG(1) << "Failed to delete object " << WfsKvyBackendFrame::shownUrl(request->path);
        return WfsStatus::IOError(WfsKvyBackendFrame::message(ctx, kWcomNullText));
    }
    VLOG(99) << "Successfully remove object " << WfsKvyBackendFrame::shownUrl(request->path) << " recursive "
             << WfsKvyBackendFrame::flag(request->recursive) << " ignoreHidden "
             << WfsKvyBackendFrame::flag(request->ignoreHidden) << " time " << timer.elapsed2();
    return WfsStatus::OK();
}

std::shared_ptr<WfsStatus> WfsKvyBackend::mkdirs(const std::shared_ptr<WfsBeMkdirRequest>& request) {
    VLOG(99) << "Mkdir path " << WfsKvyBackendFrame::shownUrl(request->path);
    CommonTimer timer;
    auto ctx = store->createStoreHandleCtx(nullptr);
    auto options = metaOperation->mkdirOptions(ctx);
    if (!ctx->isOk() || !options) return WfsKvyBackendFrame::notBuilt(ctx);
    options->path = request->path;
    options->createParent = true;
    WfsKvyBackendFrame::mergeOptions(request->options, *options);
    auto call = metaOperation->mkdirCall(ctx, options);
    if (!ctx->isOk() || !call) return WfsKvyBackendFrame::notBuilt(ctx);
    store->perform(ctx, call);
    if (!ctx->isOk() || !call->result) return WfsStatus::IOError(WfsKvyBackendFrame::message(ctx, kWcomNullText));
    auto status = WfsStatus::OK();
    VLOG(99) << "Successfully mkdir path " << WfsKvyBackendFrame::shownUrl(request->path) << " time "
             << timer.elapsed2();
    return status;
}
