#include "wirax-cloud/core/meta/call/WdcListPathCall.h"

#include <string>
#include <string_view>

#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-cloud/ccapi/common/WdcObjectStatus.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/WdcUtils.h"
#include "wirax-cloud/core/meta/call/WdcGetFileStatusInnerCall.h"
#include "wirax-cloud/core/meta/call/WdcGetFileStatusInnerResponse.h"
#include "wirax-cloud/core/object/call/WdcHeadObjectInnerCall.h"
#include "wirax-cloud/core/object/response/WdcHeadObjectInnerResponse.h"
#include "wirax-store/core/WdoObjectSummary.h"
#include "wirax-store/core/WdoStatus.h"

namespace {

using StringPtr = std::shared_ptr<std::string>;

const char* pathFlag(bool value) { return value ? "1" : "0"; }
const std::string& pathText(const StringPtr& text) {
    static const std::string empty;
    return text ? *text : empty;
}

// Why a listed key cannot be an entry of the directory `prefix` (empty when it can): what it
// adds below the prefix, less one trailing "/" of a directory, must be names joined by "/"
// (one name unless `recursive`), none of them empty, "." or "..".
std::string_view refusalOf(const std::string& key, const std::string& prefix, bool recursive) {
    if (!key.starts_with(prefix)) return "it is not under the listed directory";
    std::string_view rest(key);
    rest.remove_prefix(prefix.size());
    if (rest.ends_with('/')) rest.remove_suffix(1);
    if (rest.empty()) return "it names no entry";
    while (true) {
        const size_t slash = rest.find('/');
        const std::string_view name = rest.substr(0, slash);
        if (name.empty()) return "it holds an empty name";
        if (name == "." || name == "..") return "it holds the name \".\" or \"..\"";
        if (slash == std::string_view::npos) return {};
        if (!recursive) return "it names more than one level";
        rest.remove_prefix(slash + 1);
    }
}

}  // namespace

WdcListPathCall::WdcListPathCall(std::shared_ptr<WdcObjectHttpOptions> options)
    : WdcObjectHttpBaseCall(std::move(options)),
      request(std::make_shared<WdcListPathRequest>()),
      response(std::make_shared<WdcListPathResponse>()) {}

WdcListPathCall::~WdcListPathCall() = default;

bool WdcListPathCall::listDirectory(std::shared_ptr<WdcStoreHandleCtx>& ctx, const StringPtr& prefix,
                                    WdcSummaryList& objects, WdcPrefixList& prefixes) {
    const auto delimiter = std::make_shared<std::string>(request->isRecursive() ? "" : "/");
    auto fill = [&](WdcListDirCallBase& call) {
        call.setBucket(request->getBucket());
        call.setPath(prefix);
        call.setDelimiter(delimiter);
        call.setVersions(request->isVersions());
        call.setMaxKeys(request->getMaxKeys());
        call.setMarker(request->getMarker());
        call.setVersionIdMarker(request->getVersionIdMarker());
        call.setListType(request->getListType());
        call.setContinuationToken(request->getContinuationToken());
    };
    const std::string& bucket = pathText(request->getBucket());
    if (request->isIterative()) {
        WdcListDirIteratorInnerCall call(options);
        fill(call);
        call.execute(ctx);
        if (!ctx->isOk()) {
            VLOG(2) << "Failed list dir with prefix " << pathText(prefix) << " in bucket " << bucket
                    << ", errorCode: " << ctx->getStatus()->code
                    << ", errorMessage: " << pathText(ctx->getStatus()->message);
            return false;
        }
        const auto& page = *call.getResponse();
        objects = *page.getObjectList();
        prefixes = *page.getCommonPrefix();
        response->setTruncated(page.isTruncated());
        if (request->isVersions()) {
            response->setNextMarker(page.getNextMarker());
            response->setNextVersionIdMarker(page.getNextVersionIdMarker());
        } else if (request->getListType() == 2) {
            response->setNextContinuationToken(page.getNextContinuationToken());
        } else {
            response->setNextMarker(page.getNextMarker());
        }
        return true;
    }
    WdcListDirInnerCall call(options);
    fill(call);
    call.execute(ctx);
    if (!ctx->isOk()) {
        VLOG(2) << "Failed list objects with prefix " << pathText(request->getPath()) << " in bucket " << bucket
                << ", errorCode: " << ctx->getStatus()->code
                << ", errorMessage: " << pathText(ctx->getStatus()->message);
        return false;
    }
    objects = *call.getResponse()->getObjectList();
    prefixes = *call.getResponse()->getCommonPrefix();
    return true;
}

bool WdcListPathCall::takeMarker(std::shared_ptr<WdcStoreHandleCtx>& ctx, WdoObjectSummary& entry) {
    WdcHeadObjectInnerCall head(options);
    head.setBucket(request->getBucket());
    head.setObject(entry.getKey());
    head.execute(ctx);
    if (ctx->isOk()) {
        const auto& marker = *head.getResponse();
        entry.setEtag(marker.getEtag());
        entry.setStorageClass(marker.getStorageClass());
        entry.setRestoreStatus(WdcUtils::kvyConvert2RestoreStatus(marker.getRestoreState()));
        entry.setLastModified(marker.getLastModifyTime());
        return true;
    }
    if (ctx->getStatus()->isFileNotFound()) {
        // An implicit directory has no marker: the entry stays as listed.
        ctx->clear();
        return true;
    }
    VLOG(2) << "Failed list objects with prefix " << pathText(request->getPath()) << " in bucket "
            << pathText(request->getBucket()) << " object " << pathText(entry.getKey()) << " not found"
            << ", errorCode: " << ctx->getStatus()->code << ", errorMessage: " << pathText(ctx->getStatus()->message);
    return false;
}

void WdcListPathCall::execute(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    if (!getHttpClientService()) {
        ctx->setError(WdoCode::InvalidParameter,
                      "Failed to get WdcObjectClientService, please check your configuration.");
        return;
    }
    const bool recursive = request->isRecursive();
    const bool detail = request->isDetail();
    const int32_t maxKeys = request->getMaxKeys();
    VLOG(3) << "List kvy path " << pathText(request->getPath()) << " recursive " << pathFlag(recursive) << " detail "
            << pathFlag(detail) << " iterative " << pathFlag(request->isIterative()) << " maxKeys " << maxKeys;
    if (maxKeys <= 0) {
        ctx->setStatus(std::make_shared<WdcObjectStatus>(
            WdoCode::InvalidParameter,
            std::make_shared<std::string>("The listing page size must be positive: " + std::to_string(maxKeys))));
        return;
    }
    const auto legalPath = WdcUtils::pathToLegalPath(request->getPath());
    WdcGetFileStatusInnerCall probe(options);
    probe.setBucket(request->getBucket());
    probe.setPath(legalPath);
    probe.setVersions(request->isVersions());
    probe.setListType(request->getListType());
    probe.execute(ctx);
    if (!ctx->isOk()) return;
    const auto& found = *probe.getResponse();
    if (!found.getIsFolder()) {
        auto file = std::make_shared<WdoObjectSummary>();
        file->setKey(found.getName());
        file->setSize(found.getSize());
        file->setEtag(found.getEtag());
        file->setStorageClass(found.getStorageClass());
        file->setVersionId(found.getVersionId());
        file->setLastModified(found.getModifyTime());
        response->getObjectList()->push_back(std::move(file));
        return;
    }
    CommonTimer timer;
    const auto prefix = WdcUtils::maybeAddTrailingSlash(legalPath);
    WdcSummaryList objects;
    WdcPrefixList prefixes;
    if (!listDirectory(ctx, prefix, objects, prefixes)) return;
    for (const auto& common : prefixes) {
        auto entry = std::make_shared<WdoObjectSummary>();
        entry->setKey(common);
        objects.push_back(std::move(entry));
    }
    const std::string& path = pathText(request->getPath());
    auto& out = *response->getObjectList();
    out.reserve(out.size() + objects.size());
    for (auto& entry : objects) {
        const auto& key = entry->getKey();
        VLOG(5) << pathText(key) << " isDir " << pathFlag(entry->isDir()) << " kvyKey " << path;
        if (pathText(key) == pathText(prefix)) {
            VLOG(5) << "Skip kvy key itself " << path;
            continue;
        }
        if (const auto why = refusalOf(pathText(key), pathText(prefix), recursive); !why.empty()) {
            LOG(WARNING) << "Refused listed key \"" << pathText(key) << "\" under \"" << pathText(prefix)
                         << "\" in bucket " << pathText(request->getBucket()) << ": " << why;
            response->getRefusedKeys()->push_back(key);
            continue;
        }
        if (detail && entry->isDir() && !takeMarker(ctx, *entry)) return;
        out.push_back(std::move(entry));
    }
    VLOG(3) << "Successfully list objects with prefix " << path << " in bucket " << pathText(request->getBucket())
            << " recursive " << pathFlag(recursive) << " result " << out.size() << " dur " << timer.elapsed2();
}
