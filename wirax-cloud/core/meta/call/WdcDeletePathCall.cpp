#include "wirax-cloud/core/meta/call/WdcDeletePathCall.h"

#include <string>

#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-cloud/ccapi/common/WdcObjectStatus.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/WdcTaskGroup.h"
#include "wirax-cloud/core/WdcUtils.h"
#include "wirax-cloud/core/meta/call/WdcListPathCall.h"
#include "wirax-cloud/core/object/call/WdcDeleteFilesInnerCall.h"
#include "wirax-store/core/WdoObjectSummary.h"
#include "wirax-store/core/WdoStatus.h"

namespace {

using StringPtr = std::shared_ptr<std::string>;

constexpr int kUnresolved = 4112;

StringPtr deleteFrontText(std::string text) { return std::make_shared<std::string>(std::move(text)); }

std::string withoutTrailingSlashes(std::string key) {
    while (!key.empty() && key.back() == '/') key.pop_back();
    return key;
}

}  // namespace

WdcDeletePathCall::WdcDeletePathCall(std::shared_ptr<WdcObjectHttpOptions> options)
    : WdcObjectHttpBaseCall(std::move(options)), request(std::make_shared<WdcDeletePathInnerRequest>()) {}

std::shared_ptr<std::vector<StringPtr>> WdcDeletePathCall::resolveGlobPath(std::shared_ptr<WdcStoreHandleCtx> ctx,
                                                                           const StringPtr& pattern,
                                                                           bool ignoreHidden) {
    auto resolved = std::make_shared<std::vector<StringPtr>>();
    const auto components = WdcUtils::getComponents(WdcUtils::pathToKvyPath(pattern));
    std::string prefix;
    for (size_t i = 0; components && i < components->size(); ++i) {
        const std::string& component = *(*components)[i];
        const bool last = i + 1 == components->size();
        if (component.find('*') == std::string::npos || !last) {
            if (component.find('*') != std::string::npos) LOG(WARNING) << "skip component " << component;
            prefix += component + "/";
            continue;
        }
        WdcListPathCall listing(options);
        listing.setBucket(request->getBucket());
        listing.setPath(deleteFrontText(prefix));
        listing.setDetail(false);
        listing.setRecursive(false);
        listing.setListType(request->getListType());
        listing.execute(ctx);
        if (!ctx->isOk()) {
            VLOG(2) << "Failed to resolve " << wcomOrNull(pattern) << " in bucket " << wcomOrNull(request->getBucket());
            return nullptr;
        }
        for (const auto& entry : *listing.getResponse()->getObjectList()) {
            const auto key = entry ? entry->getKey() : nullptr;
            if (!key) continue;
            VLOG(5) << "Resolved info " << *key;
            const std::string whole = withoutTrailingSlashes(*key);
            // Under the root a key has no directory part: its name is the whole key.
            const std::string name = prefix.empty() ? whole : whole.substr(whole.rfind('/') + 1);
            if (ignoreHidden && !name.empty() && (name.front() == '_' || name.front() == '.')) {
                VLOG(5) << "listGlobComponents would ignore : " << *pattern << " " << *key;
                continue;
            }
            if (WdcUtils::acceptPath(deleteFrontText(name), (*components)[i]))
                resolved->push_back(deleteFrontText(whole));
        }
    }
    VLOG(5) << "Resolved path size " << resolved->size() << " for " << wcomOrNull(pattern);
    return resolved;
}

void WdcDeletePathCall::execute(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    if (!getHttpClientService()) {
        ctx->setError(WdoCode::InvalidParameter,
                      "Failed to get WdcObjectClientService, please check your configuration.");
        return;
    }
    const auto path = request->getPath() ? request->getPath() : deleteFrontText("");
    const auto& bucket = request->getBucket();
    VLOG(3) << "Delete path " << *path << " from bucket " << wcomOrNull(bucket) << " recursive "
            << request->isRecursive() << " ignoreHidden " << ignoreHidden << " withVersions "
            << request->isDeleteWithVersions() << " quiet " << request->isQuiet() << " listType "
            << request->getListType();
    CommonTimer timer;
    auto inner = [&](const StringPtr& one) {
        auto call = std::make_shared<WdcDeletePathInnerCall>(options);
        call->setBucket(bucket);
        call->setPath(one);
        call->setDeleteWithVersions(request->isDeleteWithVersions());
        call->setRecursive(request->isRecursive());
        call->setQuiet(request->isQuiet());
        call->setListType(request->getListType());
        return call;
    };
    const std::string legal = withoutTrailingSlashes(*path);
    const bool pattern =
        legal.substr(legal.rfind('/') == std::string::npos ? 0 : legal.rfind('/') + 1).find('*') != std::string::npos;
    if (!pattern) {
        inner(path)->execute(ctx);
    } else {
        const auto parent = WdcUtils::getParent(path);
        const auto resolved = resolveGlobPath(ctx, path, ignoreHidden);
        if (!resolved) {
            VLOG(2) << "Failed to delete path when resolve " << *path << " from bucket " << wcomOrNull(bucket)
                    << ", errorCode: " << ctx->getStatus()->code
                    << ", errorMessage: " << wcomOrNull(ctx->getStatus()->message);
            ctx->setStatus(
                std::make_shared<WdcObjectStatus>(kUnresolved, deleteFrontText("Failed to resolve path " + *path)));
            return;
        }
        auto failures = std::make_shared<WdcDeleteFailures>();
        WdcTaskGroup group;
        for (const auto& match : *resolved) {
            VLOG(5) << "Resolved path " << *match << " parent " << wcomOrNull(parent);
            if (parent && (*match == *parent || *match == *parent + "/")) continue;
            // Each match runs its own steps on a context of its own; a directory's deletions
            // join the same group, so no task waits for another.
            group.run([call = inner(match), match, failures, &group] {
                auto own = std::make_shared<WdcStoreHandleCtx>();
                call->spawnInto(own, group, failures);
                if (!own->isOk()) {
                    VLOG(2) << "Failed to remove resolved path " << *match;
                    failures->add(*match, own->getStatus());
                }
            });
        }
        group.wait();
        if (!failures->empty()) ctx->setStatus(failures->folded());
    }
    if (!ctx->isOk()) {
        VLOG(2) << "Failed to delete path " << *path << " from bucket " << wcomOrNull(bucket)
                << ", errorCode: " << ctx->getStatus()->code
                << ", errorMessage: " << wcomOrNull(ctx->getStatus()->message);
        return;
    }
    VLOG(5) << "Successfully delete path " << *path << " recursive " << request->isRecursive() << " ignoreHidden "
            << ignoreHidden << " dur " << timer.elapsed2();
}
