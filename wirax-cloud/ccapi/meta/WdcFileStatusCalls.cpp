#include <memory>
#include <string>
#include <utility>

#include "coroutine/coro_io/sync_call.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-cloud/ccapi/common/WdcStoreContext.h"
#include "wirax-cloud/ccapi/meta/WdcGetFileLinkStatusCall.h"
#include "wirax-cloud/ccapi/meta/WdcGetFileStatusCall.h"
#include "wirax-cloud/ccapi/meta/WdcMetaCallFrame.h"
#include "wirax-cloud/ccapi/meta/WdcStatusKeys.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/WdcUrl.h"
#include "wirax-cloud/core/meta/call/WdcGetFileStatusInnerResponse.h"
#include "wirax-cloud/core/object/call/WdcKvyGetSymlinkCall.h"
#include "wirax-cloud/core/object/response/WdcKvyGetSymlinkResponse.h"
#include "wirax-store/core/WdoFileMetaInfo.h"
#include "wirax-store/core/WdoFileStatus.h"
#include "wirax-store/core/WdoStrUtil.h"

namespace {

using StringPtr = std::shared_ptr<std::string>;
using InnerResponse = WdcGetFileStatusInnerResponse;

constexpr int32_t kDirectory = 1;
constexpr int32_t kFile = 2;
constexpr int32_t kSymlink = 3;
constexpr int32_t kStorageOnline = 2;
constexpr int64_t kUnsetTime = -1;

const char* flag(bool value) { return value ? "1" : "0"; }

// The status calls take their lookup flags from the record's fields, once its option map
// has been applied to them.
template <class Options>
bool readQuery(WdcMetaCallFrame& frame, Options& options, WdcStatusKeys& query) {
    if (!frame.readOptions(options)) {
        return false;
    }
    query = {options.versions, options.extended, options.skipListCheck};
    return true;
}

void startLine(WdcMetaCallFrame& frame, const char* word, const WdcStatusKeys& query) {
    // Like the success line, the start line is made only for a verbose log; the call's
    // timer starts either way.
    if (!VLOG_IS_ON(3)) {
        frame.begin(std::string());
        return;
    }
    frame.begin(std::string(word) + " " + frame.keyInBucket() + " versions " + flag(query.versions) + " lsExtend " +
                flag(query.extended) + " listType " + std::to_string(frame.listType()));
}

// The frame's steps up to the start line; false when the call ends there.
template <class Options>
bool opened(WdcMetaCallFrame& frame, const std::shared_ptr<Options>& options, const char* word, WdcStatusKeys& query) {
    if (!frame.ok() || !options || !frame.resolve(options->path) || !readQuery(frame, *options, query)) {
        return false;
    }
    startLine(frame, word, query);
    return true;
}

std::shared_ptr<WdoFileStatus> rootStatus(const std::shared_ptr<WdcUrl>& url) {
    auto status = std::make_shared<WdoFileStatus>();
    status->type = kDirectory;
    status->path = url;
    status->storageState = kStorageOnline;
    return status;
}

bool isRoot(WdcMetaCallFrame& frame) {
    auto path = frame.url()->getPath();
    return path && *path == "/";
}

// The key a symbolic link points to, or null with the failure line written.
StringPtr linkTarget(WdcMetaCallFrame& frame) {
    auto inner = frame.make<WdcKvyGetSymlinkCall>();
    inner->setBucket(frame.bucket());
    inner->setObject(frame.key());
    if (!frame.run(*inner, "KvyGetSymlinkCall")) {
        return nullptr;
    }
    return WdoStrUtil::toPtr(inner->getResponse()->getTarget());
}

// The same, awaited in a coroutine.
fluxcoro::coro::Lazy<StringPtr> lazyLinkTarget(WdcMetaCallFrame& frame) {
    auto inner = frame.make<WdcKvyGetSymlinkCall>();
    inner->setBucket(frame.bucket());
    inner->setObject(frame.key());
    if (!co_await frame.lazyRun(*inner, "KvyGetSymlinkCall")) {
        co_return nullptr;
    }
    co_return WdoStrUtil::toPtr(inner->getResponse()->getTarget());
}

// The request's URL with the link's target as its path.
std::shared_ptr<WdcUrl> targetUrl(const WdcMetaCallFrame& frame, const StringPtr& target) {
    auto url = std::make_shared<WdcUrl>(*frame.url());
    url->setPath(std::make_shared<std::string>("/" + *target));
    url->text = url->toString();
    return url;
}

// The lookup's answer is dropped once its fields are in the status, and nothing changes its
// texts, so the status takes the etag over rather than a copy (an absent one becomes an
// empty text, as before).
void copyObjectFields(WdcMetaCallFrame& frame, const InnerResponse& from, WdoFileStatus& to) {
    to.etag = from.getEtag() ? from.getEtag() : std::make_shared<std::string>();
    to.versionId = from.getVersionId();
    to.mtime = from.getModifyTime();
    const auto& scheme = frame.scheme();
    to.storageClass = scheme && *scheme == "kvy" ? WdcStoreContext::getStorageClass(from.getStorageClass())
                                                 : WdcStoreContext::getS3StorageClass(from.getStorageClass());
    to.checksumCrc64 = from.getChecksumCrc64();
    to.size = from.getSize();
    to.sizeUnknown = !from.getIsFolder() && !from.sizeKnown;
    to.restoreStatus = from.getRestoreStatus();
    to.restoreExpires = from.getRestoreExpires();
    to.storageState = kStorageOnline;
    to.objectType = from.objectType;
    const auto& meta = from.getMetaInfo();
    if (!meta) {
        return;
    }
    to.owner = meta->getOwner();
    to.group = meta->getGroup();
    to.permission = meta->getPermission();
    // Meta info without a time of its own keeps the store's.
    if (meta->getMtime() != kUnsetTime) {
        to.mtime = meta->getMtime();
    }
    to.atime = meta->getAtime();
    to.replication = meta->getReplication();
    to.blockSize = meta->getBlockSize();
    to.aclSpec = meta->getAclSpec();
    to.xattrs = meta->getXAttrs();
}

void successLine(WdcMetaCallFrame& frame, const char* word, const InnerResponse& used) {
    // The line goes to the verbose log only: it is not made for a log that drops it.
    if (!VLOG_IS_ON(3)) {
        return;
    }
    frame.succeed(
        std::string("Successfully ") + word + " " + frame.keyInBucket() + " etag " +
        WdcMetaCallFrame::shown(used.getEtag()) + " versionId " + WdcMetaCallFrame::shown(used.getVersionId()) +
        " modifyTime " + std::to_string(used.getModifyTime()) + " size " + std::to_string(used.getSize()) +
        " isFolder " + flag(used.getIsFolder()) + " storageClass " + WdcMetaCallFrame::shown(used.getStorageClass()) +
        " checksumCrc32 " + WdcMetaCallFrame::shown(used.getChecksumCrc32()) + " checksumCrc64 " +
        WdcMetaCallFrame::shown(used.getChecksumCrc64()) + " restoreStatus " + std::to_string(used.getRestoreStatus()));
}

}  // namespace

void WdcGetFileStatusCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    coro_io::sync_call(lazyExecute(std::move(ctx)));
}

fluxcoro::coro::Lazy<void> WdcGetFileStatusCall::lazyExecute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    WdcMetaCallFrame frame(ctx, options);
    WdcStatusKeys query;
    if (!opened(frame, options, "GetFileStatus", query)) {
        co_return;
    }
    if (isRoot(frame)) {
        result = rootStatus(frame.url());
        co_return;
    }
    auto found = co_await wdcLazyLookUpStatus(frame, frame.key(), query, "GetFileStatus");
    if (!found) {
        co_return;
    }
    result = std::make_shared<WdoFileStatus>();
    auto path = frame.url();
    if (!found->getIsFolder() && found->getIsSymlink()) {
        auto target = co_await lazyLinkTarget(frame);
        if (!target) {
            co_return;
        }
        // The target's own status: versions off, the default skip-list check.
        found = co_await wdcLazyLookUpStatus(frame, target, {false, query.extended, false}, "GetFileStatus");
        if (!found) {
            co_return;
        }
        path = targetUrl(frame, target);
    }
    result->path = path;
    result->type = found->getIsFolder() ? kDirectory : kFile;
    copyObjectFields(frame, *found, *result);
    successLine(frame, "GetFileStatus", *found);
}

void WdcGetFileLinkStatusCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    WdcMetaCallFrame frame(ctx, options);
    WdcStatusKeys query;
    if (!opened(frame, options, "GetFileLinkStatus", query)) {
        return;
    }
    if (frame.refuseUnlessKvy("GetFileLinkStatus")) {
        return;
    }
    if (isRoot(frame)) {
        result = rootStatus(frame.url());
        return;
    }
    // Always the extended status, so that the object's kind tells a link.
    auto found = wdcLookUpStatus(frame, frame.key(), {false, true, query.skipListCheck}, "GetFileLinkStatus");
    if (!found) {
        return;
    }
    result = std::make_shared<WdoFileStatus>();
    result->path = frame.url();
    if (found->getIsFolder()) {
        result->type = kDirectory;
    } else if (found->getIsSymlink()) {
        auto target = linkTarget(frame);
        if (!target) {
            return;
        }
        result->symlink = targetUrl(frame, target);
        result->type = kSymlink;
    } else {
        result->type = kFile;
    }
    copyObjectFields(frame, *found, *result);
    successLine(frame, "GetFileLinkStatus", *found);
}
