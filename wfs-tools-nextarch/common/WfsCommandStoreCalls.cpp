// The command base's path helpers and its synchronous calls to the store: the meta-table
// operations and the namespace calls that are resolved once through a symbolic link.
#include "wfs-tools-nextarch/common/WfsCommandBase.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "wfs-client-nextarch/ccapi/common/WfsResolveSymlinkOpType.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetFileInfoExtCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetMigFileInfoCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsSetQuotaCall.h"
#include "wfs-common-nextarch/ccapi/WfsFileStatus.h"
#include "wfs-common-nextarch/core/util/WfsUtil.h"
#include "wfs-tools-nextarch/common/WfsCmdStoreRequest.h"
#include "wirax-base/core/WcomFastUrl.h"
#include "wirax-store/core/WdoCheckStoragePolicyCall.h"
#include "wirax-store/core/WdoCompositeCrcFileChecksum.h"
#include "wirax-store/core/WdoFileChecksum.h"
#include "wirax-store/core/WdoFileStatus.h"
#include "wirax-store/core/WdoGetContentSummaryCall.h"
#include "wirax-store/core/WdoGetFileChecksumCall.h"
#include "wirax-store/core/WdoGetFileStatusCall.h"
#include "wirax-store/core/WdoListAccessPolicyCall.h"
#include "wirax-store/core/WdoListAccessPolicyResult.h"
#include "wirax-store/core/WdoListDirCall.h"
#include "wirax-store/core/WdoListDirResult.h"
#include "wirax-store/core/WdoMD5MD5CRC32FileChecksum.h"
#include "wirax-store/core/WdoMetaOperation.h"
#include "wirax-store/core/WdoMkdirCall.h"
#include "wirax-store/core/WdoRemoveCall.h"
#include "wirax-store/core/WdoRenameCall.h"
#include "wirax-store/core/WdoSetOwnerCall.h"
#include "wirax-store/core/WdoSetPermissionCall.h"

// ---- path helpers ----------------------------------------------------------------------

std::shared_ptr<std::string> WfsCommandBase::getNormalizedPath(const std::shared_ptr<std::string>& path) {
    if (path && !path->empty() && path->back() == '/') {
        return std::make_shared<std::string>(path->substr(0, path->size() - 1));
    }
    return path;
}

std::shared_ptr<std::string> WfsCommandBase::CanonicalizePath(const char* text) {
    if (text == nullptr) {
        return nullptr;
    }
    const std::string value(text);
    if (value.find("://") == std::string::npos) {
        return std::make_shared<std::string>(value);
    }
    const WcomFastUrl url(value);
    return std::make_shared<std::string>(url.isValid() ? url.getPath() : std::string());
}

std::shared_ptr<std::string> WfsCommandBase::CanonicalizePath(const std::shared_ptr<std::string>& text) {
    return text ? CanonicalizePath(text->c_str()) : nullptr;
}

std::shared_ptr<WfsStatus> WfsCommandBase::prependRootUri4TqrPath(const std::shared_ptr<std::string>& rootUri,
                                                                  std::shared_ptr<WfsFileStatus>& fileStatus) {
    if (!rootUri || !fileStatus) {
        return WfsStatus::OK();
    }
    const auto withRoot = [&](const std::string& path) -> std::shared_ptr<std::string> {
        WcomFastUrl url(*rootUri);
        if (!url.isValid()) {
            return nullptr;
        }
        url.setPath(path);
        return std::make_shared<std::string>(url.toString());
    };
    const auto path = fileStatus->getPath();
    if (path && !path->empty() && path->front() == '/') {
        if (auto full = withRoot(*path)) {
            fileStatus->setPath(std::move(full));
        }
    }
    const auto target = fileStatus->getSymlinklink();
    if (target && !target->empty() && target->front() == '/') {
        if (auto full = withRoot(*target)) {
            fileStatus->setSymlink(std::move(full));
        }
    }
    return WfsStatus::OK();
}

// ---- store calls -----------------------------------------------------------------------

using WfsCmdStoreRequest::kNothing;
using WfsCmdStoreRequest::runMeta;

std::shared_ptr<WfsStatus> WfsCommandBase::listAccessPolicies(const Store& store,
                                                              std::shared_ptr<WdoListAccessPolicyResult>& result) {
    return runMeta(store, &WdoMetaOperation::listAccessPolicyOptions, &WdoMetaOperation::listAccessPolicyCall, kNothing,
                   [&](auto& call, auto&) { result = call.result; });
}

std::shared_ptr<WfsStatus> WfsCommandBase::setFsPermission(const Store& store, const Path& path, int16_t permission) {
    return runMeta(
        store, &WdoMetaOperation::setPermissionOptions, &WdoMetaOperation::setPermissionCall,
        [&](auto& options) {
            options.path = path;
            options.permission = permission;
        },
        kNothing);
}

std::shared_ptr<WfsStatus> WfsCommandBase::remove(const Store& store, const Path& path, bool recursive, bool& done) {
    return runMeta(
        store, &WdoMetaOperation::removeOptions, &WdoMetaOperation::removeCall,
        [&](auto& options) {
            options.path = path;
            options.recursive = recursive;
        },
        [&](auto& call, auto&) { done = call.result; });
}

std::shared_ptr<WfsStatus> WfsCommandBase::mkdirs(const Store& store, const Path& path, int16_t permission,
                                                  bool& done) {
    return runMeta(
        store, &WdoMetaOperation::mkdirOptions, &WdoMetaOperation::mkdirCall,
        [&](auto& options) {
            options.path = path;
            options.createParent = true;
            options.permission = permission;
        },
        [&](auto& call, auto&) { done = call.result; });
}

std::shared_ptr<WfsStatus> WfsCommandBase::mkdir(const Store& store, const Path& path, int16_t permission, bool& done) {
    return runMeta(
        store, &WdoMetaOperation::mkdirOptions, &WdoMetaOperation::mkdirCall,
        [&](auto& options) {
            options.path = path;
            options.createParent = false;
            options.permission = permission;
        },
        [&](auto& call, auto&) { done = call.result; });
}

std::shared_ptr<WfsStatus> WfsCommandBase::getContentSummary(const Store& store, const Path& path,
                                                             std::shared_ptr<WdoContentSummary>& summary) {
    return runMeta(
        store, &WdoMetaOperation::getContentSummaryOptions, &WdoMetaOperation::getContentSummaryCall,
        [&](auto& options) { options.path = path; }, [&](auto& call, auto&) { summary = call.result; });
}

std::shared_ptr<WfsStatus> WfsCommandBase::getFileStatus(const Store& store, const Path& path,
                                                         std::shared_ptr<WdoFileStatus>& status) {
    return runMeta(
        store, &WdoMetaOperation::getFileStatusOptions, &WdoMetaOperation::getFileStatusCall,
        [&](auto& options) { options.path = path; }, [&](auto& call, auto&) { status = call.result; });
}

std::shared_ptr<WfsStatus> WfsCommandBase::checkStoragePolicy(const Store& store, const Path& path,
                                                              std::shared_ptr<std::string>& answer) {
    return runMeta(
        store, &WdoMetaOperation::checkStoragePolicyOptions, &WdoMetaOperation::checkStoragePolicyCall,
        [&](auto& options) { options.path = path; }, [&](auto& call, auto&) { answer = call.result; });
}

std::shared_ptr<WfsStatus> WfsCommandBase::listDirectory(const Store& store, const Path& path, bool recursive,
                                                         bool commandListing,
                                                         std::shared_ptr<WdoListDirResult>& listing) {
    return runMeta(
        store, &WdoMetaOperation::listDirOptions, &WdoMetaOperation::listDirCall,
        [&](auto& options) {
            options.path = path;
            options.recursive = recursive;
            options.setBool("WDO_LIST_OPTS_IS_CMD", commandListing);
        },
        [&](auto& call, auto&) { listing = call.result; });
}

std::shared_ptr<WfsStatus> WfsCommandBase::setOwner(const Store& store, const Path& path, const Path& user,
                                                    const Path& group) {
    return runMeta(
        store, &WdoMetaOperation::setOwnerOptions, &WdoMetaOperation::setOwnerCall,
        [&](auto& options) {
            options.path = path;
            options.user = user;
            options.group = group;
        },
        kNothing);
}

std::shared_ptr<WfsStatus> WfsCommandBase::rename(const Store& store, const Path& source, const Path& destination,
                                                  bool& done) {
    return runMeta(
        store, &WdoMetaOperation::renameOptions, &WdoMetaOperation::renameCall,
        [&](auto& options) {
            options.path = source;
            options.srcPath = source;
            options.dstPath = destination;
        },
        [&](auto& call, auto&) { done = call.result; });
}

std::shared_ptr<WfsStatus> WfsCommandBase::getWfsFileStatus(const Store& store, const Path& path,
                                                            std::shared_ptr<WfsFileStatus>& status) {
    return runMeta(
        store, &WdoMetaOperation::getFileStatusOptions, &WdoMetaOperation::getFileStatusCall,
        [&](auto& options) { options.path = path; },
        [&](auto& call, auto& ctx) {
            if (ctx.isOk()) {
                status = WfsUtil::convertWdoFileStatus(call.result);
            }
        });
}

namespace {

// One checksum request of the given type; the checksum is delivered, narrowed to the kind
// asked for, only on success.
template <class Checksum>
std::shared_ptr<WfsStatus> checksumOf(const std::shared_ptr<WfsStoreSystem>& store,
                                      const std::shared_ptr<std::string>& path, int8_t type, const int64_t* blockSize,
                                      std::shared_ptr<Checksum>& checksum) {
    return runMeta(
        store, &WdoMetaOperation::getFileChecksumOptions, &WdoMetaOperation::getFileChecksumCall,
        [&](auto& options) {
            options.path = path;
            options.checksumType = type;
            if (blockSize != nullptr) {
                options.setInt64("WDO_CHECKSUM_OPTS_BLOCK_SIZE", *blockSize);
            }
        },
        [&](auto& call, auto& ctx) {
            if (ctx.isOk()) {
                checksum = std::dynamic_pointer_cast<Checksum>(call.result);
            }
        });
}

}  // namespace

std::shared_ptr<WfsStatus> WfsCommandBase::getFileChecksum2(const Store& store, const Path& path,
                                                            std::shared_ptr<WdoCompositeCrcFileChecksum>& checksum) {
    return checksumOf(store, path, 0, nullptr, checksum);
}

std::shared_ptr<WfsStatus> WfsCommandBase::getFileChecksum(const Store& store, const Path& path,
                                                           std::shared_ptr<WdoMD5MD5CRC32FileChecksum>& checksum) {
    return checksumOf(store, path, 1, nullptr, checksum);
}

std::shared_ptr<WfsStatus> WfsCommandBase::getFileChecksum(const Store& store, const Path& path, int64_t blockSize,
                                                           std::shared_ptr<WdoMD5MD5CRC32FileChecksum>& checksum) {
    return checksumOf(store, path, 1, &blockSize, checksum);
}

std::shared_ptr<WfsStatus> WfsCommandBase::exists(const Store& store, const Path& path, bool& found) {
    auto record = std::make_shared<WdoFileStatus>();
    auto status = getFileStatus(store, path, record);
    if (status->getCode() == WfsCode::Ok) {
        found = true;
        return status;
    }
    if (status->getCode() == WfsCode::FileNotFound) {
        found = false;
        return WfsStatus::OK();
    }
    return status;
}

std::shared_ptr<WfsStatus> WfsCommandBase::listDirectory(
    const Store& store, const Path& path, bool recursive, bool commandListing,
    std::shared_ptr<std::vector<std::shared_ptr<WdoFileStatus>>>& entries) {
    auto listing = std::make_shared<WdoListDirResult>();
    auto status = listDirectory(store, path, recursive, commandListing, listing);
    if (status->getCode() != WfsCode::Ok) {
        return status;
    }
    entries = listing ? listing->fileStatuses : nullptr;
    return WfsStatus::OK();
}

// ---- namespace calls -------------------------------------------------------------------

namespace {

// Runs attempt(path); when the path went through a symbolic link, resolves it once through
// the store and runs attempt again with the resolved path, whatever that gives.
template <class Attempt>
std::shared_ptr<WfsStatus> withLinkResolved(const std::shared_ptr<WfsStoreSystem>& store,
                                            const std::shared_ptr<std::string>& path, Attempt&& attempt) {
    auto status = attempt(path);
    if (status->code != WdoCode::UnresolvedPath) {
        return status;
    }
    auto ctx = store->createWfsStoreHandleCtx(nullptr);
    auto resolved = store->getWfsStoreContext()->resolveSymlink(ctx, path, nullptr, RESOLVE_SYMLINK_FULL);
    if (!ctx->isOk()) {
        return ctx->getWfsStatus();
    }
    return attempt(resolved);
}

template <class InnerCall, class Prepare, class Take>
std::shared_ptr<WfsStatus> runNamespaceCall(const std::shared_ptr<WfsStoreSystem>& store, Prepare&& prepare,
                                            Take&& take) {
    auto ctx = store->createWfsStoreHandleCtx(nullptr);
    auto call = std::make_shared<InnerCall>(store->getWfsStoreContext()->getWfsHttpOptions(nullptr, false));
    prepare(*call);
    call->execute(ctx);
    if (ctx->isOk()) {
        take(*call);
    }
    return ctx->getWfsStatus();
}

}  // namespace

std::shared_ptr<WfsStatus> WfsCommandBase::setQuota(const Store& store, Path path, int32_t storageType,
                                                    int64_t nameSpaceQuota, int64_t storageSpaceQuota) {
    auto own = std::make_shared<std::string>(path ? *path : std::string());
    return withLinkResolved(store, own, [&](const Path& attemptPath) {
        return runNamespaceCall<WfsSetQuotaCall>(
            store,
            [&](WfsSetQuotaCall& call) {
                call.setPath(CanonicalizePath(attemptPath));
                call.setStorageType(storageType);
                call.setNameSpace(nameSpaceQuota);
                call.setStorageSpace(storageSpaceQuota);
            },
            kNothing);
    });
}

std::shared_ptr<WfsStatus> WfsCommandBase::getMigFileInfo(const Store& store, Path path,
                                                          std::shared_ptr<WdoFileStatus>& status) {
    return withLinkResolved(store, path, [&](const Path& attemptPath) {
        return runNamespaceCall<WfsGetMigFileInfoCall>(
            store, [&](WfsGetMigFileInfoCall& call) { call.setPath(CanonicalizePath(attemptPath)); },
            [&](WfsGetMigFileInfoCall& call) { status = call.getFileStatus(); });
    });
}

std::shared_ptr<WfsStatus> WfsCommandBase::getFileStatusExt(const Store& store, Path path,
                                                            std::shared_ptr<WfsFileStatus>& status) {
    return withLinkResolved(store, path, [&](const Path& attemptPath) {
        return runNamespaceCall<WfsGetFileInfoExtCall>(
            store, [&](WfsGetFileInfoExtCall& call) { call.setPath(CanonicalizePath(attemptPath)); },
            [&](WfsGetFileInfoExtCall& call) {
                status = call.getFileStatus();
                prependRootUri4TqrPath(attemptPath, status);
            });
    });
}
