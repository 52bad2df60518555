#include "wfs-client-nextarch/ccapi/common/WfsStoreContext.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreContextText.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/core/http/WfsHttpOptions.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetFileLinkInfoCall.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wfs-common-nextarch/ccapi/WfsFileStatus.h"
#include "wfs-common-nextarch/core/util/WfsUrl.h"
#include "wfs-common-nextarch/core/util/WfsUtil.h"
#include "wirax-store/core/WdoOperationOptions.h"

namespace {

using namespace wfs_store_context;

constexpr int kTooManyLinksCode = 4134;

}  // namespace

// Path resolution ------------------------------------------------------------------------

std::shared_ptr<WdoPath> WfsStoreContext::resolveUri(std::shared_ptr<WdoStoreHandleCtx> ctx, StringPtr path) {
    if (!ctxPresent(path)) {
        ctx->setStatus(std::make_shared<WfsStatus>(WfsCode::InvalidArgument, "Empty path", ""));
        return nullptr;
    }
    StringPtr standard;
    if ((*path)[0] == '/') {
        standard = WfsUrl::getStandardPath(ctx, path);
    } else if (path->find("://") != std::string::npos) {
        auto url = std::make_shared<WfsUrl>(path);
        url->init(ctx);
        if (!ctx->isOk()) {
            return nullptr;
        }
        auto own = WfsUrl::getStandardPath(ctx, url->getPath());
        if (!ctx->isOk()) {
            return nullptr;
        }
        url->setPath(own);
        return url;
    } else {
        auto joined = WfsUrl::CanonicalizePath(WfsUrl::GetAbsPath(getWorkingDir(), path));
        if (!joined) {
            ctx->setStatus(WfsStatus::InvalidArgument("Path is not a valid filename"));
            return nullptr;
        }
        standard = WfsUrl::getStandardPath(ctx, joined);
    }
    if (!ctx->isOk()) {
        return nullptr;
    }
    auto url = std::make_shared<WfsUrl>(uriText);
    url->init(ctx);
    if (!ctx->isOk()) {
        return nullptr;
    }
    url->setPath(standard);
    return url;
}

namespace {

// Replaces a leading part of path that a resolved prefix of the table names, on whole
// components only: "/a" rewrites "/a" and "/a/b", never "/ab".
std::string applyTable(std::string path, const std::map<std::string, std::string>& table) {
    for (const auto& [from, to] : table) {
        if (from == to || path.compare(0, from.size(), from) != 0) {
            continue;
        }
        if (path.size() == from.size() || path[from.size()] == '/') {
            path = to + path.substr(from.size());
        }
    }
    return path;
}

// The target of a link at linkPath, absolute: a relative target is taken from the link's
// parent directory.
std::string absoluteTarget(const std::string& linkPath, const std::string& target) {
    if (!target.empty() && target[0] == '/') {
        return target;
    }
    const auto slash = linkPath.rfind('/');
    std::string parent = slash == std::string::npos || slash == 0 ? std::string("/") : linkPath.substr(0, slash);
    auto joined = WfsUrl::CanonicalizePath(std::make_shared<std::string>(parent + "/" + target));
    return joined ? *joined : parent + "/" + target;
}

}  // namespace

WfsStoreContext::StringPtr WfsStoreContext::resolvePrefix(
    const std::shared_ptr<WfsStoreHandleCtx>& ctx, const std::string& prefix, std::map<std::string, std::string>& table,
    const std::shared_ptr<WdoOperationOptions>& operationOptions) {
    auto known = table.find(prefix);
    if (known != table.end()) {
        return ctxText(known->second);
    }
    std::string current = applyTable(prefix, table);
    for (int links = 0;; ++links) {
        auto call = std::make_shared<WfsGetFileLinkInfoCall>(getWfsHttpOptions(operationOptions, false));
        call->setPath(WfsUrl::getPathFromUrl(ctxText(current)));
        auto handle = ctx;
        call->execute(handle);
        if (!ctx->isOk()) {
            return nullptr;
        }
        auto response = call->getResponse();
        auto status = response ? response->getFileStatus() : nullptr;
        if (!status || !status->isSymlink()) {
            break;
        }
        if (links > WfsConstant::MAX_PATH_LINKS) {
            ctx->setError(kTooManyLinksCode, "WiraxFS Too many symbolic links encountered");
            return nullptr;
        }
        current = applyTable(absoluteTarget(current, *status->getSymlinklink()), table);
    }
    table[prefix] = current;
    return ctxText(current);
}

WfsStoreContext::StringPtr WfsStoreContext::resolveSymlink(const std::shared_ptr<WfsStoreHandleCtx>& ctx,
                                                           const StringPtr& path,
                                                           const std::shared_ptr<WdoOperationOptions>& operationOptions,
                                                           WfsResolveSymlinkOpType kind) {
    auto legal = WfsUtil::pathToLegalPath(WfsUrl::getPathFromUrl(path));
    if (!legal || legal->empty()) {
        ctx->setStatus(std::make_shared<WfsStatus>(WfsCode::InvalidArgument, "Empty path", ""));
        return nullptr;
    }
    if (*legal == "/") {
        return ctxText("/");
    }
    // Components are kept as given; a path that does not start at the root has its first
    // component taken from the root as well.
    std::vector<std::string> pieces;
    size_t start = (*legal)[0] == '/' ? 1 : 0;
    while (true) {
        const auto slash = legal->find('/', start);
        pieces.push_back(legal->substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    std::map<std::string, std::string> table;
    std::string prefix;
    for (size_t i = 0; i + 1 < pieces.size(); ++i) {
        if (pieces[i].empty()) {
            continue;  // doubled slashes name no component
        }
        prefix += "/" + pieces[i];
        auto resolved = resolvePrefix(ctx, prefix, table, operationOptions);
        if (resolved) {
            prefix = *resolved;
            continue;
        }
        auto status = ctx->getWfsStatus();
        if (kind == RESOLVE_SYMLINK_CREATE_PARENT && status && status->getCode() == WfsCode::FileNotFound) {
            ctx->clear();
            continue;
        }
        return nullptr;
    }
    prefix += "/" + pieces.back();
    if (kind == RESOLVE_SYMLINK_PARENT) {
        return ctxText(prefix);
    }
    auto resolved = resolvePrefix(ctx, prefix, table, operationOptions);
    if (resolved) {
        return resolved;
    }
    auto status = ctx->getWfsStatus();
    if ((kind == RESOLVE_SYMLINK_CREATE || kind == RESOLVE_SYMLINK_CREATE_PARENT) && status &&
        status->getCode() == WfsCode::FileNotFound) {
        ctx->clear();
        return ctxText(prefix);
    }
    return nullptr;
}
