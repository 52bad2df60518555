/*
 * Runs status, HEAD and listing requests against an object store and writes the answers back into
 * the request records. init opens the store and fetches its operation tables; the other operations
 * dereference these unchecked, so they need an init that returned OK. A request normally gets a
 * fresh handle context, options filled from the record, a call built from them, and its result
 * copied out. Blocking and coroutine variants share the steps before and after the wait. When a
 * status code names no known storage class, a HEAD of the object may be sent to find it.
 */
#include "wfs-common-nextarch/core/cloudbackend/WfsKvyBackend.h"

#include "wfs-common-nextarch/core/cloudbackend/WfsKvyBackendFrame.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsKvyUrlParser.h"
#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomFastUrl.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-base/core/WcomShownText.h"
#include "wirax-cloud/ccapi/common/WdcStoreConfig.h"
#include "wirax-cloud/ccapi/common/WdcStoreContext.h"
#include "wirax-store/core/WdoFileStatus.h"
#include "wirax-store/core/WdoGetFileStatusCall.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoHeadObjectCall.h"
#include "wirax-store/core/WdoHeadObjectResult.h"
#include "wirax-store/core/WdoIOOperation.h"
#include "wirax-store/core/WdoListDirCall.h"
#include "wirax-store/core/WdoListDirResult.h"
#include "wirax-store/core/WdoListObjectsCall.h"
#include "wirax-store/core/WdoListObjectsResult.h"
#include "wirax-store/core/WdoMetaOperation.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"
#include "wirax-store/core/WdoObjectOperation.h"
#include "wirax-store/core/WdoObjectOptionRecords.h"
#include "wirax-store/core/WdoObjectSummary.h"
#include "wirax-store/core/WdoOperationOptions.h"
#include "wirax-store/core/WdoPath.h"
#include "wirax-store/core/WdoStore.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"
#include "wirax-store/core/WdoStoreRepository.h"
#include "wirax-store/core/WdoStoreService.h"
#include "wirax-store/core/WdoStrUtil.h"

WfsKvyBackend::WfsKvyBackend(std::shared_ptr<WdcStoreConfig> config) : config(std::move(config)) {}

// Fills the fields step by step, so a failure part-way leaves some of them set; only an OK result
// means that all three operation tables are there. The config is first dereferenced after the URI
// has parsed, and must exist by then.
std::shared_ptr<WfsStatus> WfsKvyBackend::init(const std::shared_ptr<std::string>& backendUri) {
    if (!backendUri || backendUri->empty()) {
        LOG(ERROR) << "backend uri is empty";
        return WfsStatus::Corruption("backend uri is empty");
    }
    WcomFastUrl url(*backendUri);
    if (!url.isValid()) {
        const std::string message = "Namespace is invalid: backend uri = " + WfsKvyBackendFrame::shownUrl(backendUri);
        LOG(WARNING) << message;
        return WfsStatus::Corruption(message);
    }
    // The config is shared with whoever passed it in, so they see this URI too. It has to be set
    // before getStore, which receives the config and no separate URI.
    config->storeUri = backendUri;
    bucket = WfsKvyBackendFrame::text(url.getBucket());
    std::string dir = url.getPath();
    // One leading slash goes, so "/data/x" is kept as "data/x". isUnderDataDir compares against
    // this exact text, and getKvyFullPath puts it in front of the key.
    if (!dir.empty() && dir.front() == '/') dir.erase(0, 1);
    dataDir = WfsKvyBackendFrame::text(dir);
    if (bucket->empty()) {
        LOG(WARNING) << "Invalid read path found being not able to parse ";
        return WfsStatus::Corruption("Invalid read path found being not able to parse ");
    }
    auto ctx = std::make_shared<WdoHandleCtx>();
    store = WdoStoreService::getInstance()->getRepository()->getStore(ctx, config);
    if (!ctx->isOk() || !store) {
        auto status = ctx->getStatus();
        LOG(ERROR) << "failed to init kvy store service, " << wcomOrNull(status ? status->message : nullptr);
        return WfsKvyBackendFrame::storeNotStarted(status);
    }
    storeContext = store->getStoreContext();
    std::string configured;
    // An endpoint in the store's own config wins over the one in the URL. A context of another
    // type, or one without a config, leaves `configured` empty, and the URL's endpoint is used.
    if (auto context = std::dynamic_pointer_cast<WdcStoreContext>(storeContext); context && context->getConfig())
        configured = context->getConfig()->endpoint;
    endpoint = WfsKvyBackendFrame::text(configured.empty() ? url.getEndpoint() : configured);
    objectOperation = store->getObjectOperation();
    if (!objectOperation) {
        LOG(ERROR) << "failed to init object operation.";
        return WfsStatus::Corruption("failed to init object operation, please check your configuration.");
    }
    metaOperation = store->getMetaOperation();
    if (!metaOperation) {
        LOG(ERROR) << "failed to init meta operation.";
        return WfsStatus::Corruption("failed to init meta operation, please check your configuration.");
    }
    ioOperation = store->getIOOperation();
    if (!ioOperation) {
        LOG(ERROR) << "failed to init io operation.";
        return WfsStatus::Corruption("failed to init io operation, please check your configuration.");
    }
    return WfsStatus::OK();
}

// Gives a present, empty string rather than null for a code it cannot name, so callers test
// empty() without a null check. fillStatus and classOfObject rely on this to decide whether a HEAD
// is needed. Without the range check a code of 257 would narrow to 1 and get that class's name.
std::shared_ptr<std::string> WfsKvyBackend::storageClassName(int32_t code) {
    // Narrowed only inside the known range, so a large code never wraps onto a known one.
    if (code < 1 || code > 5) return WfsKvyBackendFrame::text("");
    auto name = WdcStoreContext::fromStorageClass(static_cast<int8_t>(code));
    return name ? name : WfsKvyBackendFrame::text("");
}

// Tries the codes 1 to 5 in turn and returns the store layer's own spelling, not the caller's, so
// names that differ only in case come out equal.
std::shared_ptr<std::string> WfsKvyBackend::storageClassName(const std::shared_ptr<std::string>& name) {
    if (!name || name->empty()) return WfsKvyBackendFrame::text("");
    for (int32_t code = 1; code <= 5; ++code) {
        auto known = storageClassName(code);
        if (WdoStrUtil::equalsIgnoreCase(*known, *name)) return known;
    }
    return WfsKvyBackendFrame::text("");
}

namespace {
// One page of raw objects under a prefix: the frame's steps for ListObjects. A truncated
// page without a next marker (a listing without delimiter) continues after its last entry,
// so a caller that pages never loops on the first page.
std::shared_ptr<WfsStatus> listObjectsPage(const std::shared_ptr<WdoStore>& store,
                                           const std::shared_ptr<WdoObjectOperation>& table,
                                           const std::shared_ptr<WdoOperationOptions>& requestOptions,
                                           const std::shared_ptr<std::string>& bucket,
                                           const std::shared_ptr<std::string>& prefix, const char* delimiter,
                                           int32_t maxKeys, const std::shared_ptr<std::string>& marker,
                                           std::shared_ptr<WdoListObjectsResult>& page) {
    auto ctx = store->createStoreHandleCtx(nullptr);
    auto options = table->listObjectsOptions(ctx);
    if (!ctx->isOk() || !options) return WfsKvyBackendFrame::notBuilt(ctx);
    options->bucket = bucket;
    options->key = prefix;
    // Zero or a negative count asks for 1000 keys; list passes its maxKeys on as it is.
    options->maxKeys = maxKeys > 0 ? maxKeys : 1000;
    if (delimiter) options->delimiter = WfsKvyBackendFrame::text(delimiter);
    if (marker) options->marker = marker;
    WfsKvyBackendFrame::mergeOptions(requestOptions, *options);
    auto call = table->listObjectsCall(ctx, options);
    if (!ctx->isOk() || !call) return WfsKvyBackendFrame::notBuilt(ctx);
    store->perform(ctx, call);
    if (!ctx->isOk() || !call->result) return WfsStatus::IOError(WfsKvyBackendFrame::message(ctx, kWcomNullText));
    // Assigned only on success: the earlier returns leave the caller's pointer as it was, so the
    // status has to be checked before the page is read.
    page = call->result;
    if (page->truncated && (!page->nextMarker || page->nextMarker->empty())) {
        // The greatest name over both lists is taken, since a common prefix can sort after the
        // last object: a last object "d/a" and a prefix "d/b/" give the marker "d/b/". Continuing
        // after "d/a" would bring that prefix back on the next page.
        std::string last;
        for (const auto& object : *page->objectList)
            if (object->getKey() && *object->getKey() > last) last = *object->getKey();
        for (const auto& common : *page->commonPrefixes)
            if (common && *common > last) last = *common;
        page->nextMarker = WfsKvyBackendFrame::text(last);
    }
    return WfsStatus::OK();
}

// An empty marker becomes null, because listObjectsPage sends a marker whenever the pointer is
// set.
std::shared_ptr<std::string> nextMarkerOf(const std::shared_ptr<WdoListObjectsResult>& page) {
    return page->nextMarker && !page->nextMarker->empty() ? page->nextMarker : nullptr;
}

// The object URL of a key: the URL's root (scheme, user info, host) and "/" key.
std::shared_ptr<std::string> urlOf(const WfsKvyUrlParser& url, const std::string& key) {
    return WfsKvyBackendFrame::text(url.getRoot() + "/" + key);
}
}  // namespace

std::shared_ptr<WfsStatus> WfsKvyBackend::getStatus(const std::shared_ptr<WfsBeGetStatusRequest>& request) {
    VLOG(99) << "Get status " << WfsKvyBackendFrame::shownUrl(request->path) << ", lsExtended "
             << WfsKvyBackendFrame::flag(request->lsExtended);
    CommonTimer timer;
    auto ctx = store->createStoreHandleCtx(nullptr);
    auto call = statusCall(ctx, *request);
    if (!call) return WfsKvyBackendFrame::notBuilt(ctx);
    store->perform(ctx, call);
    if (!ctx->isOk() || !call->result) {
        // Lets the caller tell a missing object from other failures, which share the IOError
        // status. It is written on this path only, so a reused request keeps its old value after a
        // success.
        request->notFound = WfsKvyBackendFrame::notFound(ctx);
        return WfsStatus::IOError(WfsKvyBackendFrame::message(ctx, kWcomNullText));
    }
    const auto& found = *call->result;
    const bool unknownClass = fillStatus(*request, found);
    // Only a class that the code could not name costs this second request. The rest of the status
    // is already filled in, yet a failed HEAD turns the whole call into an error. A HEAD that
    // succeeds but names an unfamiliar class still ends in OK, with storageClass empty and the
    // store's text in unknownClass.
    if (unknownClass) {
        auto& out = *request->fileStatus;
        out.storageClass =
            classOfObject(request->path, request->options, found.storageClass, out.unknownClass, out.classFailure);
        if (auto failure = unreadClass(out)) return failure;
    }
    VLOG(99) << "Finish get kvy status " << WfsKvyBackendFrame::shownUrl(request->path) << " extend "
             << WfsKvyBackendFrame::flag(request->lsExtended) << " time " << timer.elapsed2();
    return WfsStatus::OK();
}

fluxcoro::coro::Lazy<std::shared_ptr<WfsStatus>> WfsKvyBackend::asyncGetStatus(
    std::shared_ptr<WfsBeGetStatusRequest> request) {
    VLOG(99) << "Get status " << WfsKvyBackendFrame::shownUrl(request->path) << ", lsExtended "
             << WfsKvyBackendFrame::flag(request->lsExtended);
    CommonTimer timer;
    auto ctx = store->createStoreHandleCtx(nullptr);
    auto call = statusCall(ctx, *request);
    if (!call) co_return WfsKvyBackendFrame::notBuilt(ctx);
    co_await store->lazyPerform(ctx, call);
    if (!ctx->isOk() || !call->result) {
        request->notFound = WfsKvyBackendFrame::notFound(ctx);
        co_return WfsStatus::IOError(WfsKvyBackendFrame::message(ctx, kWcomNullText));
    }
    // The call lives in the coroutine frame, so `found` stays valid across the second wait. The
    // status record is reached through a raw pointer in the request, so the caller must keep it
    // alive until the task ends.
    const auto& found = *call->result;
    if (fillStatus(*request, found)) {
        // A class the store layer does not name: the object's own header, awaited like the
        // status (a blocking read here would wait on the event loop this task runs on).
        auto& out = *request->fileStatus;
        out.storageClass = co_await asyncClassOfObject(request->path, request->options, found.storageClass,
                                                       out.unknownClass, out.classFailure);
        if (auto unread = unreadClass(*request->fileStatus)) co_return unread;
    }
    VLOG(99) << "Finish get kvy status " << WfsKvyBackendFrame::shownUrl(request->path) << " extend "
             << WfsKvyBackendFrame::flag(request->lsExtended) << " time " << timer.elapsed2();
    co_return WfsStatus::OK();
}

std::shared_ptr<WdoGetFileStatusCall> WfsKvyBackend::statusCall(const std::shared_ptr<WdoStoreHandleCtx>& ctx,
                                                                const WfsBeGetStatusRequest& request) {
    // The meta table takes the whole URL, while headCall has to split it into bucket and key for
    // the object table. Null covers both missing options and a call that was not built; getStatus
    // and asyncGetStatus turn it into notBuilt with the same context.
    auto options = metaOperation->getFileStatusOptions(ctx);
    if (!ctx->isOk() || !options) return nullptr;
    options->path = request.path;
    options->extended = request.lsExtended;
    WfsKvyBackendFrame::mergeOptions(request.options, *options);
    auto call = metaOperation->getFileStatusCall(ctx, options);
    return ctx->isOk() ? call : nullptr;
}

// Returns true only for an extended request on an object whose class code has no name, which is
// the caller's cue to send a HEAD. For a directory, or without lsExtended, an unnamed class simply
// stays empty.
bool WfsKvyBackend::fillStatus(const WfsBeGetStatusRequest& request, const WdoFileStatus& found) {
    auto* out = request.fileStatus;
    out->length = found.size;
    out->mtime = found.mtime;
    // The store layer's type 1 becomes 0 and everything else becomes 1. In the result 0 is a
    // directory and 1 an object: headCall sets 0 for the bucket root and headed sets 1.
    out->type = found.type == 1 ? 0 : 1;
    out->path = request.path;
    out->restoreState = found.restoreStatus;
    // Cleared so that a record used before does not carry an old failure into unreadClass.
    out->unknownClass.reset();
    out->classFailure.reset();
    if (request.lsExtended && out->type == 1) {
        out->storageClass = storageClassName(found.storageClass);
        return out->storageClass->empty();
    }
    out->storageClass = storageClassName(found.storageClass);
    return false;
}

std::shared_ptr<std::string> WfsKvyBackend::classOfObject(const std::shared_ptr<std::string>& path,
                                                          const std::shared_ptr<WdoOperationOptions>& options,
                                                          int32_t code, std::shared_ptr<std::string>& unknown,
                                                          std::shared_ptr<std::string>& failure) {
    unknown.reset();
    failure.reset();
    auto name = storageClassName(code);
    if (!name->empty()) return name;
    // The store layer knows a class only by its exact name; the object's own header tells
    // whether it names a known class in another case.
    auto head = classHead(path, options);
    // classOfHead takes the request by reference, so it sees the fileStatus that headObject puts
    // there, whichever argument is evaluated first.
    return classOfHead(*head, headObject(head), unknown, failure);
}

// Path and options are taken by value, since a lazy task may start after the caller's arguments
// are gone. `unknown` and `failure` are references written after the wait, so what they refer to
// must outlive the task; asyncGetStatus awaits it at once and passes fields of its status record.
fluxcoro::coro::Lazy<std::shared_ptr<std::string>> WfsKvyBackend::asyncClassOfObject(
    std::shared_ptr<std::string> path, std::shared_ptr<WdoOperationOptions> options, int32_t code,
    std::shared_ptr<std::string>& unknown, std::shared_ptr<std::string>& failure) {
    unknown.reset();
    failure.reset();
    auto name = storageClassName(code);
    if (!name->empty()) co_return name;
    auto head = classHead(path, options);
    auto headed = co_await asyncHeadObject(head);
    co_return classOfHead(*head, headed, unknown, failure);
}

std::shared_ptr<WfsBeHeadObjectRequest> WfsKvyBackend::classHead(const std::shared_ptr<std::string>& path,
                                                                 const std::shared_ptr<WdoOperationOptions>& options) {
    auto head = std::make_shared<WfsBeHeadObjectRequest>();
    head->path = path;
    head->options = options;
    return head;
}

std::shared_ptr<std::string> WfsKvyBackend::classOfHead(const WfsBeHeadObjectRequest& head,
                                                        const std::shared_ptr<WfsStatus>& headed,
                                                        std::shared_ptr<std::string>& unknown,
                                                        std::shared_ptr<std::string>& failure) {
    // The message can be empty; a fixed text then takes its place, so that the error unreadClass
    // builds still gives a reason.
    if (!headed->ok()) {
        // No class is known: an empty name would mean a directory, or none at all.
        failure = std::make_shared<std::string>(headed->getMessage().empty() ? std::string("the HEAD request failed")
                                                                             : headed->getMessage());
        return WfsKvyBackendFrame::text("");
    }
    const auto& named = head.fileStatus->storageClass;
    auto name = storageClassName(named);
    // A header naming "archive" gives "Archive" and leaves `unknown` null. A name that matches no
    // known class gives an empty result and is kept in `unknown`; a header without a class gives
    // an empty result and null.
    if (name->empty() && named && !named->empty()) unknown = named;
    return name;
}

// Looks at classFailure alone: a class that was read but not recognised gives null here, and
// unknownClassMessage is the one that describes it.
std::shared_ptr<WfsStatus> WfsKvyBackend::unreadClass(const WfsKvyFileStatus& status) {
    if (!status.classFailure) return nullptr;
    return WfsStatus::IOError("the storage class of " + WfsKvyBackendFrame::shownUrl(status.path) +
                              " could not be read: " + *status.classFailure);
}

std::string WfsKvyBackend::unknownClassMessage(const WfsKvyFileStatus& status) {
    return "the storage class " + WcomShownText::serviceText(status.unknownClass ? *status.unknownClass : "") + " of " +
           WfsKvyBackendFrame::shownUrl(status.path) + " is none the tool knows";
}

std::shared_ptr<WfsStatus> WfsKvyBackend::headObject(const std::shared_ptr<WfsBeHeadObjectRequest>& request) {
    CommonTimer timer;
    std::shared_ptr<WfsStatus> outcome;
    auto ctx = store->createStoreHandleCtx(nullptr);
    auto call = headCall(*request, ctx, outcome);
    // No call does not have to mean an error: for the bucket root headCall sets an OK outcome and
    // nothing is sent.
    if (!call) return outcome;
    store->perform(ctx, call);
    return headed(*request, ctx, *call, timer);
}

fluxcoro::coro::Lazy<std::shared_ptr<WfsStatus>> WfsKvyBackend::asyncHeadObject(
    std::shared_ptr<WfsBeHeadObjectRequest> request) {
    CommonTimer timer;
    std::shared_ptr<WfsStatus> outcome;
    auto ctx = store->createStoreHandleCtx(nullptr);
    auto call = headCall(*request, ctx, outcome);
    if (!call) co_return outcome;
    // The task holds the request by value, and the context, call and timer are locals of its
    // frame, so the references passed to headed are still valid after the suspension.
    co_await store->lazyPerform(ctx, call);
    co_return headed(*request, ctx, *call, timer);
}

std::shared_ptr<WdoHeadObjectCall> WfsKvyBackend::headCall(WfsBeHeadObjectRequest& request,
                                                           const std::shared_ptr<WdoStoreHandleCtx>& ctx,
                                                           std::shared_ptr<WfsStatus>& outcome) {
    VLOG(99) << "Head metadata " << WfsKvyBackendFrame::shownUrl(request.path);
    WfsKvyUrlParser url(request.path ? *request.path : std::string());
    if (!url.isOk()) {
        outcome = url.status;
        return nullptr;
    }
    // Replaces any status record the request held, and must happen before headed, which
    // dereferences it. A URL that does not parse returns earlier and leaves the old record in
    // place.
    request.fileStatus = std::make_shared<WfsKvyFileStatus>();
    auto& out = *request.fileStatus;
    // The bucket root has no object to ask for, so it is answered here as a directory; only its
    // path and type are set.
    if (*url.rawPath == "/") {
        out.path = request.path;
        out.type = 0;
        outcome = WfsStatus::OK();
        return nullptr;
    }
    auto options = objectOperation->headObjectOptions(ctx);
    if (!ctx->isOk() || !options) {
        outcome = WfsKvyBackendFrame::notBuilt(ctx);
        return nullptr;
    }
    options->bucket = url.bucket;
    options->key = url.objectKey;
    WfsKvyBackendFrame::mergeOptions(request.options, *options);
    auto call = objectOperation->headObjectCall(ctx, options);
    if (!ctx->isOk() || !call) {
        outcome = WfsKvyBackendFrame::notBuilt(ctx);
        return nullptr;
    }
    return call;
}

std::shared_ptr<WfsStatus> WfsKvyBackend::headed(WfsBeHeadObjectRequest& request,
                                                 const std::shared_ptr<WdoStoreHandleCtx>& ctx,
                                                 const WdoHeadObjectCall& call, const CommonTimer& timer) {
    if (!ctx->isOk() || !call.result) {
        request.notFound = WfsKvyBackendFrame::notFound(ctx);
        // Passes an empty text where getStatus passes kWcomNullText, so classOfHead can recognise
        // a missing reason by empty().
        return WfsStatus::IOError(WfsKvyBackendFrame::message(ctx, ""));
    }
    VLOG(99) << "Find path " << WfsKvyBackendFrame::shownUrl(request.path) << " in bucket "
             << wcomOrNull(call.options ? call.options->bucket : nullptr);
    auto& out = *request.fileStatus;
    const auto& head = *call.result;
    out.length = head.size;
    out.type = 1;
    out.mtime = head.lastModified;
    out.path = request.path;
    out.restoreState = head.restoreState;
    // The class stays as the store wrote it, unlike in fillStatus; classOfHead maps it to a known
    // name.
    out.storageClass = head.storageClass;
    out.restoreExpires = head.expires;
    VLOG(99) << "Successfully head metadata " << WfsKvyBackendFrame::shownUrl(request.path) << " _restoreState "
             << out.restoreState << " storageClass " << wcomOrNull(out.storageClass) << " expires <null>"
             << " restoreExpires " << wcomOrNull(out.restoreExpires) << " time " << timer.elapsed2();
    return WfsStatus::OK();
}

// Appends to request->entries and never clears it, so a caller that passes the same record again
// with the returned marker gathers the pages in one list. The list itself must exist before the
// call.
std::shared_ptr<WfsStatus> WfsKvyBackend::list(const std::shared_ptr<WfsBeListRequest>& request) {
    VLOG(99) << "List path " << WfsKvyBackendFrame::shownUrl(request->path) << " recursive "
             << WfsKvyBackendFrame::flag(request->recursive) << " detail " << WfsKvyBackendFrame::flag(request->detail)
             << ", iterative " << WfsKvyBackendFrame::flag(request->iterative);
    CommonTimer timer;
    auto ctx = store->createStoreHandleCtx(nullptr);
    auto options = metaOperation->listDirOptions(ctx);
    if (!ctx->isOk() || !options) return WfsKvyBackendFrame::notBuilt(ctx);
    options->path = request->path;
    options->recursive = request->recursive;
    options->detail = request->detail;
    options->maxKeys = request->maxKeys;
    // One page per call, from the request's marker: the block store's walks page with max keys
    // and the marker handed back, and keep what earlier pages gave them when a later one fails.
    options->iterative = true;
    if (request->marker) options->marker = request->marker;
    WfsKvyBackendFrame::mergeOptions(request->options, *options);
    auto call = metaOperation->listDirCall(ctx, options);
    if (!ctx->isOk() || !call) return WfsKvyBackendFrame::notBuilt(ctx);
    store->perform(ctx, call);
    // Checked before the general failure test below, which would report a missing directory as an
    // IOError. Entries gathered from earlier pages stay in the request.
    if (WfsKvyBackendFrame::notFound(ctx)) {
        // A directory that is not there lists as empty, as the block store's walks expect.
        request->marker = nullptr;
        request->truncated = false;
        return WfsStatus::OK();
    }
    if (!ctx->isOk() || !call->result) return WfsStatus::IOError(WfsKvyBackendFrame::message(ctx, kWcomNullText));
    // Only the URL's root is needed here, to turn each key back into a URL. A URL that does not
    // parse ends the call before entries, marker or truncated change.
    WfsKvyUrlParser url(request->path ? *request->path : std::string());
    if (!url.isOk()) return url.status;
    const auto& listed = *call->result;
    for (const auto& found : *listed.fileStatuses) {
        auto entry = std::make_shared<WfsKvyFileStatus>();
        std::string key = found->path ? *found->path->getObjectKey() : std::string();
        // The key "d/sub/" loses its slash, so the entry's path is the root followed by "/d/sub".
        // listPrefix, by contrast, keeps a trailing slash in its paths.
        if (!key.empty() && key.back() == '/') key.pop_back();
        entry->type = found->type == 1 ? 0 : 1;
        entry->length = found->size;
        entry->mtime = found->mtime;
        entry->restoreState = found->restoreStatus;
        entry->path = urlOf(url, key);
        // Each object whose code names no class costs one blocking HEAD inside this loop. A failed
        // HEAD does not fail the listing: the reason stays in the entry's classFailure, for
        // unreadClass to report.
        entry->storageClass = entry->type == 1 ? classOfObject(entry->path, request->options, found->storageClass,
                                                               entry->unknownClass, entry->classFailure)
                                               : storageClassName(found->storageClass);
        request->entries->push_back(entry);
    }
    // With a null marker another call would list from the start again, so a caller that pages has
    // to stop once truncated is false.
    request->marker = listed.nextMarker && !listed.nextMarker->empty() ? listed.nextMarker : nullptr;
    request->truncated = listed.truncated;
    VLOG(99) << "Successfully list path " << WfsKvyBackendFrame::shownUrl(request->path) << " recursive "
             << WfsKvyBackendFrame::flag(request->recursive) << " truncated "
             << WfsKvyBackendFrame::flag(request->truncated) << " size " << request->entries->size() << " time "
             << timer.elapsed2();
    return WfsStatus::OK();
}

std::shared_ptr<WfsStatus> WfsKvyBackend::listPrefix(const std::shared_ptr<WfsBeListPrefixRequest>& request) {
    VLOG(99) << "List prefix " << WfsKvyBackendFrame::shownUrl(request->path) << " marker "
             << wcomOrNull(request->marker);
    CommonTimer timer;
    WfsKvyUrlParser url(request->path ? *request->path : std::string());
    if (!url.isOk()) return url.status;
    std::shared_ptr<WdoListObjectsResult> page;
    // The "/" delimiter keeps keys with a further slash after the prefix out of objectList; the
    // store groups them as common prefixes. The loop below makes entries from objectList alone.
    auto status = listObjectsPage(store, objectOperation, request->options, url.bucket, url.objectKey, "/",
                                  request->maxKeys, request->marker, page);
    if (!status->ok()) return status;
    const size_t cut = url.objectKey->size();
    for (const auto& object : *page->objectList) {
        const auto& key = object->getKey();
        if (!key) continue;
        auto entry = std::make_shared<WfsKvyFileStatus>();
        entry->mtime = object->getLastModified();
        entry->length = object->getSize();
        // A key counts as a directory only when it ends in a slash and holds no bytes: "d/sub/"
        // gives 0 with size 0, but 1 with size 5.
        entry->type = key->back() == '/' && object->getSize() == 0 ? 0 : 1;
        entry->restoreState = object->getRestoreStatus();
        // This is the listing's own class text, not mapped to a known name as in list;
        // storageClassName can do that mapping.
        entry->storageClass = object->getStorageClass();
        entry->path = WfsKvyBackendFrame::text(*request->path + key->substr(std::min(cut, key->size())));
        request->entries->push_back(entry);
    }
    request->marker = nextMarkerOf(page);
    request->truncated = page->truncated;
    VLOG(99) << "Successfully list prefix " << WfsKvyBackendFrame::shownUrl(request->path) << " size "
             << request->entries->size() << " time " << timer.elapsed2();
    return WfsStatus::OK();
}
