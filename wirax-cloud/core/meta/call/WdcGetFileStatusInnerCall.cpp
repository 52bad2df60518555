#include "wirax-cloud/core/meta/call/WdcGetFileStatusInnerCall.h"

#include <type_traits>
#include <utility>

#include "coroutine/coro_io/sync_call.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-cloud/ccapi/common/WdcObjectStatus.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/WdcUtils.h"
#include "wirax-cloud/core/meta/call/WdcGetFileStatusInnerRequest.h"
#include "wirax-cloud/core/meta/call/WdcGetFileStatusInnerResponse.h"
#include "wirax-cloud/core/object/call/WdcHeadObjectInnerCall.h"
#include "wirax-cloud/core/object/call/WdcKvyGetObjectMetaCall.h"
#include "wirax-cloud/core/object/call/WdcListObjectVersionsInnerCall.h"
#include "wirax-cloud/core/object/call/WdcListObjectsInnerCall.h"
#include "wirax-cloud/core/object/call/WdcListObjectsV2InnerCall.h"
#include "wirax-cloud/core/object/response/WdcHeadObjectInnerResponse.h"
#include "wirax-cloud/core/object/response/WdcKvyGetObjectMetaResponse.h"
#include "wirax-cloud/core/object/response/WdcListObjectVersionsInnerResponse.h"
#include "wirax-cloud/core/object/response/WdcListObjectsInnerResponse.h"
#include "wirax-cloud/core/object/response/WdcListObjectsV2InnerResponse.h"
#include "wirax-store/core/WdoStatus.h"
#include "wirax-store/core/WdoStrUtil.h"

namespace {

using StringPtr = std::shared_ptr<std::string>;

constexpr int kFirstPageKeys = 1;
constexpr int kLaterPageKeys = 100;
constexpr int kHttpBadRequest = WdoCode::HttpStatusBase + 400;
constexpr int kHttpNotFound = WdoCode::HttpStatusBase + 404;

StringPtr text(const std::string& value) { return std::make_shared<std::string>(value); }

bool nonEmpty(const StringPtr& value) { return value && !value->empty(); }

// A text of a probe's answer, which nothing holds once the probe has been read and nothing
// changes: taken over rather than copied, an absent one as an empty text as before.
StringPtr takenOrEmpty(const StringPtr& value) { return value ? value : std::make_shared<std::string>(); }

// A probe's failure that only says the probed form is not there.
bool notThisForm(int code) { return code == WdoCode::FileNotFound || code == kHttpBadRequest; }

// The outcome of a failed probe. A form found absent is the probe's own answer, which it
// clears so that the next probe can be sent; any other failure stays on the context.
template <class Probe>
Probe failedProbe(std::shared_ptr<WdcStoreHandleCtx>& ctx, bool absent) {
    if (!absent) {
        return Probe::Failed;
    }
    ctx->clear();
    return Probe::Absent;
}

// One probe exchange of a key: the inner call's response, or null with the failure on ctx.
template <class Inner>
fluxcoro::coro::Lazy<std::decay_t<decltype(std::declval<Inner&>().getResponse())>> sendProbe(
    const std::shared_ptr<WdcObjectHttpOptions>& options, const StringPtr& bucket, const StringPtr& key,
    std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    Inner inner(options);
    inner.setBucket(bucket);
    inner.setObject(key);
    co_await inner.lazyExecute(ctx);
    co_return ctx->isOk() ? inner.getResponse() : nullptr;
}

}  // namespace

WdcGetFileStatusInnerCall::WdcGetFileStatusInnerCall(std::shared_ptr<WdcObjectHttpOptions> opts)
    : WdcObjectHttpBaseCall(std::move(opts)),
      request(std::make_shared<WdcGetFileStatusInnerRequest>()),
      response(std::make_shared<WdcGetFileStatusInnerResponse>()) {}

WdcGetFileStatusInnerCall::~WdcGetFileStatusInnerCall() {
    response.reset();
    request.reset();
}

void WdcGetFileStatusInnerCall::setBucket(StringPtr bucket) { request->setBucket(std::move(bucket)); }
void WdcGetFileStatusInnerCall::setPath(StringPtr path) { request->setPath(std::move(path)); }
void WdcGetFileStatusInnerCall::setVersions(bool versions) { request->setVersions(versions); }
void WdcGetFileStatusInnerCall::setLsExtended(bool lsExtended) { request->setLsExtended(lsExtended); }
void WdcGetFileStatusInnerCall::setSkipListCheck(bool skipListCheck) { request->setSkipListCheck(skipListCheck); }
void WdcGetFileStatusInnerCall::setListType(int32_t listType) { request->setListType(listType); }

void WdcGetFileStatusInnerCall::execute(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    coro_io::sync_call(lazyExecute(ctx));
}

fluxcoro::coro::Lazy<void> WdcGetFileStatusInnerCall::lazyExecute(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    if (!httpClientService) {
        ctx->setError(WdoCode::InvalidParameter,
                      "Failed to get WdcObjectClientService, please check your configuration.");
        co_return;
    }
    const auto& path = request->getPath();
    if (!path || path->empty() || *path == "/") {
        response->setName(path);
        response->setIsFolder(true);
        response->setSize(0);
        ctx->clear();
        co_return;
    }
    const auto key = WdcUtils::pathToKvyPath(path);
    if (!WdcUtils::hasTrailingSlash(key)) {
        const Probe object = co_await probeObject(ctx, key, false);
        if (object != Probe::Absent) {
            co_return;
        }
    }
    const auto dirKey = WdcUtils::maybeAddTrailingSlash(key);
    std::shared_ptr<WdoStatus> folderFailure;
    if (options->getObjectType() == WDC_OBJECT_TYPE_S3) {
        const Probe folder = co_await probeS3Folder(ctx, key);
        if (folder == Probe::Found) {
            co_return;
        }
        if (folder == Probe::Failed) {
            // The listing decides; the folder probe's failure is kept for when it finds nothing.
            folderFailure = ctx->getStatus();
            ctx->clear();
        }
    } else if (co_await probeObject(ctx, dirKey, true) != Probe::Absent) {
        co_return;
    }
    if (!request->isSkipListCheck()) {
        const Probe listed = co_await probeListing(ctx, key, dirKey);
        if (listed != Probe::Absent) {
            co_return;
        }
    }
    if (folderFailure) {
        // The folder object could not be read: its absence is not known.
        ctx->setStatus(folderFailure);
        co_return;
    }
    ctx->setObjectStatus(std::make_shared<WdcObjectStatus>(
        WdoCode::FileNotFound, text("File not found: " + *key + " in bucket " + wcomOrNull(request->getBucket()))));
}

fluxcoro::coro::Lazy<WdcGetFileStatusInnerCall::Probe> WdcGetFileStatusInnerCall::probeObject(
    std::shared_ptr<WdcStoreHandleCtx>& ctx, const StringPtr& key, bool asMarker) {
    const bool objectMeta = options->getObjectType() == WDC_OBJECT_TYPE_KVY && !request->isLsExtended();
    if (objectMeta) {
        auto answer = co_await sendProbe<WdcKvyGetObjectMetaCall>(options, request->getBucket(), key, ctx);
        if (!answer) {
            co_return failedProbe<Probe>(ctx, notThisForm(ctx->getStatus()->code));
        }
        const auto& meta = *answer;
        response->setName(key);
        response->setIsFolder(asMarker);
        response->setSize(asMarker ? 0 : meta.getSize());
        response->sizeKnown = !asMarker && meta.isSizeKnown();
        if (!asMarker) response->identityCrc64 = meta.getChecksumCrc64();
        response->setModifyTime(meta.getModifyTime());
        response->setRequestId(meta.getRequestId());
        if (!asMarker) {
            response->setEtag(takenOrEmpty(meta.getEtag()));
            response->setVersionId(takenOrEmpty(meta.getVersionId()));
            response->setStorageClass(takenOrEmpty(meta.getStorageClass()));
        }
        co_return Probe::Found;
    }
    auto answer = co_await sendProbe<WdcHeadObjectInnerCall>(options, request->getBucket(), key, ctx);
    if (!answer) {
        co_return failedProbe<Probe>(ctx, notThisForm(ctx->getStatus()->code));
    }
    const auto& head = *answer;
    response->setName(key);
    response->setIsFolder(asMarker);
    response->setModifyTime(head.getLastModifyTime());
    response->setIsSymlink(head.getObjectTypeCode() == WdcHeadObjectInnerResponse::SYMLINK);
    response->setMetaInfo(head.getMetaInfo());
    if (asMarker) {
        response->setSize(0);
        co_return Probe::Found;
    }
    response->setSize(head.getSize());
    response->sizeKnown = head.isSizeKnown();
    response->identityCrc64 = head.getChecksumCrc64();
    response->setRequestId(head.getRequestId());
    response->setEtag(takenOrEmpty(head.getEtag()));
    response->setVersionId(head.getVersionId());
    response->setStorageClass(takenOrEmpty(head.getStorageClass()));
    response->setChecksumCrc64(head.getChecksumCrc64());
    response->setChecksumCrc32(head.getChecksumCrc32());
    response->setChecksumMd5(head.getChecksumMd5());
    response->setRestoreStatus(head.getRestoreState());
    response->setRestoreExpires(head.getExpires());
    response->objectType = head.getObjectTypeCode();
    co_return Probe::Found;
}

fluxcoro::coro::Lazy<WdcGetFileStatusInnerCall::Probe> WdcGetFileStatusInnerCall::probeS3Folder(
    std::shared_ptr<WdcStoreHandleCtx>& ctx, const StringPtr& key) {
    auto answer = co_await sendProbe<WdcHeadObjectInnerCall>(options, request->getBucket(),
                                                             WdcUtils::maybeAddS3FolderTrailingSlash(key), ctx);
    if (!answer) {
        co_return failedProbe<Probe>(ctx, notThisForm(ctx->getStatus()->code));
    }
    const auto& head = *answer;
    response->setName(key);
    response->setIsFolder(true);
    response->setSize(0);
    response->setModifyTime(head.getLastModifyTime());
    response->setRequestId(head.getRequestId());
    co_return Probe::Found;
}

fluxcoro::coro::Lazy<WdcGetFileStatusInnerCall::Probe> WdcGetFileStatusInnerCall::probeListing(
    std::shared_ptr<WdcStoreHandleCtx>& ctx, const StringPtr& key, const StringPtr& dirKey) {
    const bool versions = request->isVersions();
    const bool v2 = !versions && request->getListType() == 2;
    const auto& bucket = request->getBucket();
    auto marker = text("");
    auto versionIdMarker = text("");
    const auto empty = text("");
    for (int pages = 0;; ++pages) {
        const int maxKeys = pages == 0 ? kFirstPageKeys : kLaterPageKeys;
        ProbePage page;
        if (versions) {
            WdcListObjectVersionsInnerCall inner(options);
            inner.setBucket(bucket);
            inner.setPrefix(dirKey);
            inner.setDelimiter(empty);
            inner.setKeyMarker(marker);
            inner.setVersionIdMarker(versionIdMarker);
            co_await inner.lazyExecute(ctx);
            if (ctx->isOk()) {
                const auto& got = *inner.getResponse();
                page = {got.getSize(), got.isTruncated(), false, got.getRequestId()};
                marker = WdoStrUtil::toPtr(got.getNextKeyMarker());
                versionIdMarker = WdoStrUtil::toPtr(got.getNextVersionIdMarker());
                page.wayOn = nonEmpty(marker) || nonEmpty(versionIdMarker);
            }
        } else if (v2) {
            WdcListObjectsV2InnerCall inner(options);
            inner.setBucket(bucket);
            inner.setPrefix(dirKey);
            inner.setDelimiter(empty);
            inner.setStartAfter(empty);
            inner.setContinuationToken(marker);
            inner.setMaxKeys(maxKeys);
            co_await inner.lazyExecute(ctx);
            if (ctx->isOk()) {
                const auto& got = *inner.getResponse();
                page = {got.getSize(), got.isTruncated(), false, got.getRequestId()};
                marker = WdoStrUtil::toPtr(got.getNextContinuationToken());
                page.wayOn = nonEmpty(marker);
            }
        } else {
            WdcListObjectsInnerCall inner(options);
            inner.setBucket(bucket);
            inner.setPrefix(dirKey);
            inner.setDelimter(empty);
            inner.setMarker(marker);
            inner.setMaxKeys(maxKeys);
            co_await inner.lazyExecute(ctx);
            if (ctx->isOk()) {
                const auto& got = *inner.getResponse();
                page = {got.getSize(), got.isTruncated(), false, got.getRequestId()};
                marker = WdoStrUtil::toPtr(got.getNextMarker());
                page.wayOn = nonEmpty(marker);
            }
        }
        if (!ctx->isOk()) {
            VLOG(1) << (v2 ? "Failed to list objects v2 with prefix " : "Failed to list objects with prefix ")
                    << (versions || v2 ? *dirKey : *key) << " in bucket " << wcomOrNull(bucket);
            const auto status = ctx->getStatus();
            const bool prefixLink = status->code == kHttpBadRequest && status->message &&
                                    status->message->find("ObjectDoesNotMatchPrefixLink") != std::string::npos;
            co_return failedProbe<Probe>(ctx, status->code == kHttpNotFound || prefixLink);
        }
        response->setRequestId(WdoStrUtil::toPtr(page.requestId));
        if (page.entries > 0) {
            VLOG(99) << "Find path " << (versions ? *dirKey : *key) << " in bucket " << wcomOrNull(bucket);
            response->setName(key);
            response->setIsFolder(true);
            response->setSize(0);
            co_return Probe::Found;
        }
        if (!page.truncated) {
            co_return Probe::Absent;
        }
        if (!page.wayOn) {
            // Listing the same page again would never end.
            ctx->setError(WdoCode::InternalError, text("truncated empty listing page without a next position, prefix " +
                                                       *dirKey + " in bucket " + wcomOrNull(bucket)));
            co_return Probe::Failed;
        }
    }
}
