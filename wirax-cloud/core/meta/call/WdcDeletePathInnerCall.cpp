#include "wirax-cloud/core/meta/call/WdcDeletePathInnerCall.h"

#include <string>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-base/core/WcomPageMarkerGuard.h"
#include "wirax-cloud/ccapi/common/WdcObjectStatus.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/WdcTaskGroup.h"
#include "wirax-cloud/core/WdcUtils.h"
#include "wirax-cloud/core/meta/call/WdcDeleteDirInnerCall.h"
#include "wirax-cloud/core/meta/call/WdcGetFileStatusInnerCall.h"
#include "wirax-cloud/core/meta/call/WdcGetFileStatusInnerResponse.h"
#include "wirax-cloud/core/meta/call/WdcListDirInnerCall.h"
#include "wirax-cloud/core/object/WdcObjectIdentity.h"
#include "wirax-cloud/core/object/call/WdcDeleteFilesInnerCall.h"
#include "wirax-cloud/core/object/call/WdcDeleteObjectInnerCall.h"
#include "wirax-cloud/core/object/call/WdcPutObjectInnerCall.h"
#include "wirax-store/core/WdoObjectSummary.h"
#include "wirax-store/core/WdoStatus.h"

namespace {

using StringPtr = std::shared_ptr<std::string>;

constexpr int kRootRefused = 4108;
constexpr int kNotEmpty = 4109;
// Two keys tell a directory holding something from one holding only its marker.
constexpr int32_t kEmptinessPageKeys = 2;

StringPtr deleteText(std::string text) { return std::make_shared<std::string>(std::move(text)); }

}  // namespace

WdcDeletePathInnerCall::WdcDeletePathInnerCall(std::shared_ptr<WdcObjectHttpOptions> options)
    : WdcObjectHttpBaseCall(std::move(options)), request(std::make_shared<WdcDeletePathInnerRequest>()) {}

bool WdcDeletePathInnerCall::holdsNothingBut(std::shared_ptr<WdcStoreHandleCtx>& ctx, const StringPtr& legal,
                                             const StringPtr& dir) {
    std::string children;
    auto marker = std::make_shared<std::string>();
    auto versionIdMarker = std::make_shared<std::string>();
    auto token = std::make_shared<std::string>();
    WcomPageMarkerGuard guard(WcomPageMarkerGuard::Kind::kOpaque);
    // Only the marker's own versions can fill a page without a child, so this ends soon.
    while (true) {
        WdcListDirIteratorInnerCall page(options);
        page.setBucket(request->getBucket());
        page.setPath(dir);
        page.setVersions(request->isDeleteWithVersions());
        page.setListType(request->getListType());
        page.setMaxKeys(kEmptinessPageKeys);
        page.setMarker(marker);
        page.setVersionIdMarker(versionIdMarker);
        page.setContinuationToken(token);
        page.execute(ctx);
        if (!ctx->isOk()) {
            VLOG(1) << "Failed to list objects v2 with prefix " << *dir << " in bucket "
                    << wcomOrNull(request->getBucket());
            return false;
        }
        const auto& answer = page.getResponse();
        for (const auto& object : *answer->getObjectList()) {
            const auto key = object ? object->getKey() : nullptr;
            if (key && *key == *dir) {
                VLOG(1) << "Skip directory " << *key;
                continue;
            }
            children += wcomOrNull(key) + ";";
        }
        for (const auto& prefix : *answer->getCommonPrefix()) {
            if (prefix && *prefix == *dir) continue;
            children += wcomOrNull(prefix) + ";";
        }
        if (!children.empty()) break;
        if (!answer->isTruncated()) return true;
        marker = answer->getNextMarker();
        versionIdMarker = answer->getNextVersionIdMarker();
        token = answer->getNextContinuationToken();
        if (!guard.advance(*marker + '\n' + *versionIdMarker + '\n' + *token)) {
            ctx->setStatus(std::make_shared<WdcObjectStatus>(
                WdoCode::IOError,
                deleteText("Listing of directory " + *dir + " in bucket " + wcomOrNull(request->getBucket()) +
                           " answered a truncated page " + guard.refusal())));
            return false;
        }
    }
    VLOG(1) << "Path " << *legal << " is directory is not empty but recursive is 0 children " << children;
    ctx->setStatus(
        std::make_shared<WdcObjectStatus>(kNotEmpty, deleteText("Dir is not empty but recursive is false: " + *legal)));
    return false;
}

bool WdcDeletePathInnerCall::keepParent(std::shared_ptr<WdcStoreHandleCtx>& ctx, const StringPtr& legal) {
    const auto parent = WdcUtils::maybeAddTrailingSlash(WdcUtils::pathToKvyPath(WdcUtils::getParent(legal)));
    if (!parent || parent->empty()) return true;
    WdcPutObjectInnerCall put(options);
    put.setBucket(request->getBucket());
    put.setObject(parent);
    put.setBody(std::make_shared<std::string>());
    put.setForbidOverwrite(true);
    put.execute(ctx);
    if (ctx->isOk()) return true;
    if (wdcRefusedAsPresent(*ctx)) {
        // The marker is there: it stays as it is, meta info and all.
        ctx->clear();
        return true;
    }
    VLOG(1) << "Failed to create parent " << *parent << " of " << *legal;
    return false;
}

void WdcDeletePathInnerCall::spawnInto(std::shared_ptr<WdcStoreHandleCtx>& ctx, WdcTaskGroup& group,
                                       const std::shared_ptr<WdcDeleteFailures>& failures) {
    static_cast<void>(group);
    static_cast<void>(failures);
    if (!getHttpClientService()) {
        ctx->setError(WdoCode::InvalidParameter,
                      "Failed to get WdcObjectClientService, please check your configuration.");
        return;
    }
    const bool recursive = request->isRecursive();
    const auto legal = WdcUtils::pathToLegalPath(request->getPath());
    const auto& bucket = request->getBucket();
    if (!legal || legal->empty() || *legal == "/") {
        // Whether the root holds anything is told before the refusal, as for any directory.
        if (!recursive && !holdsNothingBut(ctx, deleteText(legal ? *legal : ""), deleteText(""))) return;
        ctx->setStatus(std::make_shared<WdcObjectStatus>(kRootRefused, deleteText("Cannot delete root directory ")));
        return;
    }
    WdcGetFileStatusInnerCall probe(options);
    probe.setBucket(bucket);
    probe.setPath(legal);
    probe.setVersions(request->isDeleteWithVersions());
    probe.execute(ctx);
    if (!ctx->isOk()) return;
    const bool folder = probe.getResponse()->getIsFolder();
    const auto dir = WdcUtils::maybeAddTrailingSlash(legal);
    if (folder && !recursive && !holdsNothingBut(ctx, legal, dir)) return;
    if (!keepParent(ctx, legal)) return;
    if (folder) {
        WdcDeleteDirInnerCall deletion(options);
        deletion.setBucket(bucket);
        deletion.setPath(deleteText(*dir));
        deletion.setDeleteWithVersions(request->isDeleteWithVersions());
        deletion.setQuiet(request->isQuiet());
        deletion.setListType(request->getListType());
        deletion.execute(ctx);
        return;
    }
    WdcDeleteObjectInnerCall one(options);
    one.setBucket(bucket);
    one.setObject(legal);
    if (request->isDeleteWithVersions()) one.setVersionId(probe.getResponse()->getVersionId());
    one.execute(ctx);
}

void WdcDeletePathInnerCall::execute(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    auto failures = std::make_shared<WdcDeleteFailures>();
    WdcTaskGroup group;
    spawnInto(ctx, group, failures);
    group.wait();
    if (!ctx->isOk() || failures->empty()) return;
    VLOG(1) << "Failed to delete directory " << wcomOrNull(request->getPath()) << " in "
            << wcomOrNull(request->getBucket());
    ctx->setStatus(failures->folded());
}
