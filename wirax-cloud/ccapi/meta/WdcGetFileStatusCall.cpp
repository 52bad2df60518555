/*
 * Decides whether a path is a file or a directory by probing the store in up to three steps: the
 * key itself, the key with a trailing slash, then a listing of one key below it. The steps share
 * one prepared context, whose status tells them apart: only FileNotFound leads to the next probe,
 * and any other failure ends the call with that status. The context has to be cleared between
 * probes. When nothing is found, the caller gets a not-found status for the key it asked for.
 */
#include "wirax-cloud/ccapi/meta/WdcGetFileStatusCall.h"

#include <string>

#include "wirax-cloud/ccapi/common/WdcObjectStatus.h"
#include "wirax-cloud/ccapi/common/WdcStoreContext.h"
#include "wirax-cloud/ccapi/object/WdcObjectCallFrame.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/WdcUrl.h"
#include "wirax-cloud/core/object/call/WdcHeadObjectInnerCall.h"
#include "wirax-cloud/core/object/call/WdcListObjectsInnerCall.h"
#include "wirax-cloud/core/object/response/WdcHeadObjectInnerResponse.h"
#include "wirax-cloud/core/object/response/WdcListObjectsInnerResponse.h"
#include "wirax-store/core/WdoFileStatus.h"
#include "wirax-store/core/WdoStatus.h"

namespace {

constexpr int32_t kStatusDirectory = 1;
constexpr int32_t kStatusFile = 2;
constexpr int32_t kStatusOnline = 2;

using StringPtr = std::shared_ptr<std::string>;

// Null means the context is not ok or there was no response; the reason stays on the shared
// context, where execute reads its code. The context must be ok on entry, or an old failure would
// hide a successful answer.
std::shared_ptr<WdcHeadObjectInnerResponse> headOf(const WdcObjectCallFrame::Prepared& prepared,
                                                   const StringPtr& bucket, const std::string& key) {
    WdcHeadObjectInnerCall inner(prepared.options);
    inner.setBucket(bucket);
    inner.setObject(std::make_shared<std::string>(key));
    auto innerCtx = prepared.ctx;
    inner.execute(innerCtx);
    return prepared.ctx->isOk() ? inner.getResponse() : nullptr;
}

// Whether any key lies under prefix; false with the failure on the context when the
// listing itself fails.
bool anyKeyBelow(const WdcObjectCallFrame::Prepared& prepared, const StringPtr& bucket, const std::string& prefix) {
    WdcListObjectsInnerCall inner(prepared.options);
    inner.setBucket(bucket);
    inner.setPrefix(std::make_shared<std::string>(prefix));
    // With the delimiter, deeper keys come back as common prefixes: if only "a/b/c" exists,
    // listing "a/" yields the prefix "a/b/" and no object. That is why both lists are tested
    // below.
    inner.setDelimter(std::make_shared<std::string>("/"));
    inner.setMarker(std::make_shared<std::string>());
    // One entry is enough, since only existence matters.
    inner.setMaxKeys(1);
    auto innerCtx = prepared.ctx;
    inner.execute(innerCtx);
    auto page = inner.getResponse();
    if (!prepared.ctx->isOk() || !page) {
        return false;
    }
    const auto& objects = page->getObjectList();
    const auto& prefixes = page->getCommonPrefix();
    return (objects && !objects->empty()) || (prefixes && !prefixes->empty());
}

std::shared_ptr<WdoFileStatus> directoryStatus(const std::shared_ptr<WdoPath>& url) {
    auto status = std::make_shared<WdoFileStatus>();
    status->type = kStatusDirectory;
    status->path = url;
    status->storageState = kStatusOnline;
    return status;
}

}  // namespace

void WdcGetFileStatusCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    // Drops the result of an earlier run, so a failure cannot leave a stale one behind.
    result.reset();
    auto prepared = WdcObjectCallFrame::prepare(ctx, options, false);
    if (!prepared) {
        return;
    }
    auto context = std::dynamic_pointer_cast<WdcStoreContext>(prepared.ctx->storeContext);
    auto url = std::dynamic_pointer_cast<WdcUrl>(context->resolveUri(prepared.ctx, options->path));
    if (!url) {
        return;
    }
    const std::string key = url->objectPath ? *url->objectPath : std::string();
    // An empty key is the bucket's root, which is reported as a directory without any request.
    if (key.empty()) {
        result = directoryStatus(url);
        return;
    }
    // A key that already ends in a slash, such as "a/", can't be a plain file here and goes
    // straight to the marker probe.
    if (key.back() != '/') {
        if (auto object = headOf(prepared, url->bucket, key)) {
            auto status = std::make_shared<WdoFileStatus>();
            status->type = kStatusFile;
            status->path = url;
            status->etag = object->getEtag();
            status->versionId = object->getVersionId();
            status->mtime = object->getLastModifyTime();
            status->storageClass = context->isKvy() ? WdcStoreContext::getStorageClass(object->getStorageClass())
                                                    : WdcStoreContext::getS3StorageClass(object->getStorageClass());
            status->checksumCrc64 = object->getChecksumCrc64();
            status->size = object->getSize();
            status->restoreStatus = WdcStoreContext::getRestoreStatus(object->getRestoreState());
            status->restoreExpires = object->getExpires();
            status->storageState = kStatusOnline;
            status->objectType = object->getObjectTypeCode();
            result = std::move(status);
            return;
        }
        // Any failure other than not-found says nothing about whether the path exists, so it is
        // kept as the answer instead of probing further.
        if (prepared.ctx->getStatus()->code != WdoCode::FileNotFound) {
            return;
        }
    }
    // No object of that name: a directory marker, or keys below it, make it a directory.
    // A copy: clearing the context may reset the status object it holds.
    std::shared_ptr<WdoStatus> notFound;
    if (key.back() != '/') {
        auto status = prepared.ctx->getStatus();
        // Copying through the derived type keeps the object status fields, which a copy as plain
        // WdoStatus would slice off.
        auto objectStatus = std::dynamic_pointer_cast<WdcObjectStatus>(status);
        notFound =
            objectStatus ? std::make_shared<WdcObjectStatus>(*objectStatus) : std::make_shared<WdoStatus>(*status);
    }
    // "a/b" becomes "a/b/". The slash also keeps a sibling such as "a/bc" from counting as a key
    // below "a/b".
    const std::string dirKey = key.back() == '/' ? key : key + "/";
    // The not-found from the first probe has to go, since headOf returns null whenever the context
    // is not ok, even if the marker exists.
    prepared.ctx->clear();
    if (headOf(prepared, url->bucket, dirKey)) {
        result = directoryStatus(url);
        return;
    }
    if (prepared.ctx->getStatus()->code != WdoCode::FileNotFound) {
        return;
    }
    prepared.ctx->clear();
    const bool below = anyKeyBelow(prepared, url->bucket, dirKey);
    // anyKeyBelow returns false both for an empty listing and for a failed one; the context tells
    // the two apart.
    if (!prepared.ctx->isOk()) {
        return;
    }
    if (below) {
        result = directoryStatus(url);
    } else if (notFound) {
        // The listing succeeded and left the context ok, so the first probe's failure is put back;
        // without it the call would end with neither a result nor an error.
        prepared.ctx->setStatus(notFound);
    } else {
        // Reached only for keys ending in a slash, where the first probe was skipped and no status
        // was saved.
        prepared.ctx->setError(WdoCode::FileNotFound,
                               std::make_shared<std::string>("No such file or directory: " + key));
    }
}
