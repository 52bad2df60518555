#include "wfs-tools-nextarch/common/WfsCmdBlockResolver.h"

#include <unordered_set>

#include "wfs-client-nextarch/ccapi/common/WfsStoreContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"
#include "wfs-client-nextarch/core/http/WfsHttpOptions.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetBlockLocationsCall.h"
#include "wfs-common-nextarch/ccapi/WfsDeltaBlockInfo.h"
#include "wfs-common-nextarch/ccapi/WfsDeltaBlocksInfo.h"
#include "wfs-common-nextarch/ccapi/WfsLocatedBlock.h"
#include "wfs-common-nextarch/ccapi/WfsLocatedBlocksInfo.h"
#include "wfs-common-nextarch/core/util/WfsUtil.h"
#include "wfs-tools-nextarch/common/WfsCmdCloudObjectBackend.h"
#include "wfs-tools-nextarch/common/WfsCmdObjectBackend.h"
#include "wfs-tools-nextarch/common/WfsCommandBase.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-base/core/WcomPageMarkerGuard.h"
#include "wirax-store/core/WdoOperationOptions.h"

namespace {

constexpr int32_t kListPageSize = 1000;

std::shared_ptr<std::string> text(std::string value) { return std::make_shared<std::string>(std::move(value)); }

std::shared_ptr<WfsStatus> asIOError(const std::shared_ptr<WfsStatus>& status) {
    return std::make_shared<WfsStatus>(WfsCode::IOError, status->getMessage(), "");
}

}  // namespace

WfsCmdBlockResolver::WfsCmdBlockResolver(std::shared_ptr<WfsStoreSystem> storeSystem, std::shared_ptr<std::string> path,
                                         int64_t offset, int64_t length)
    : storeSystem(std::move(storeSystem)), path(std::move(path)), offset(offset), length(length) {}

std::shared_ptr<WfsStatus> WfsCmdBlockResolver::init() {
    if (!path || path->empty()) {
        return std::make_shared<WfsStatus>(WfsCode::InvalidArgument, "Path is empty", "");
    }
    if (!backend) {
        if (auto service = storeSystem->getWfsStoreContext()->getBackendService()) {
            backend = std::make_shared<WfsCmdCloudObjectBackend>(std::move(service));
        }
    }
    if (!backend) {
        return std::make_shared<WfsStatus>(WfsCode::NotImplemented, "no object store for the block data");
    }
    operationOptions = storeSystem->getWfsStoreContext()->getWfsHttpOptions(nullptr, false)->getOperationOptions();
    return getBlockLocations(path, offset, length, locatedBlocks);
}

std::shared_ptr<WfsStatus> WfsCmdBlockResolver::getBlockLocations(const std::shared_ptr<std::string>& filePath,
                                                                  int64_t rangeOffset, int64_t rangeLength,
                                                                  std::shared_ptr<WfsLocatedBlocksInfo>& blocks) {
    auto ctx = storeSystem->createWfsStoreHandleCtx(nullptr);
    WfsGetBlockLocationsCall call(storeSystem->getWfsStoreContext()->getWfsHttpOptions(nullptr, false));
    call.setPath(CanonicalizePath(filePath));
    call.setOffset(rangeOffset);
    call.setLength(rangeLength);
    call.execute(ctx);
    if (!ctx->isOk()) {
        return ctx->getWfsStatus();
    }
    blocks = call.getResponse()->getBlocks();
    return WfsStatus::OK();
}

WfsCmdBlockResolver::Locations WfsCmdBlockResolver::getNormalBlockLocations() {
    auto result = std::make_shared<std::vector<std::shared_ptr<std::string>>>();
    if (!locatedBlocks || !backend) {
        return result;
    }
    std::unordered_set<std::string> seen;
    const auto urlOf = [&](const WfsLocatedBlock& block) {
        auto key = WfsUtil::concatPath(block.getBackendLocation(), text(std::to_string(block.getBlockId())));
        return backend->getKvyFullPath(key ? *key : std::string(), false);
    };
    if (const auto& blocks = locatedBlocks->getLocatedBlocks()) {
        for (const auto& block : *blocks) {
            if (!block) {
                continue;
            }
            auto url = urlOf(*block);
            seen.insert(*url);
            result->push_back(std::move(url));
        }
    }
    if (const auto& last = locatedBlocks->getLastLocatedBlock()) {
        auto url = urlOf(*last);
        if (!seen.contains(*url)) {
            result->push_back(std::move(url));
        }
    }
    return result;
}

WfsCmdBlockResolver::Locations WfsCmdBlockResolver::getDeltaBlockLocations() {
    auto result = std::make_shared<std::vector<std::shared_ptr<std::string>>>();
    if (!locatedBlocks || !backend || !locatedBlocks->getDeltaBlocks()) {
        return result;
    }
    const std::string fileId = std::to_string(locatedBlocks->getFileId());
    for (const auto& entry : *locatedBlocks->getDeltaBlocks()) {
        if (!entry || !entry->getDeltaBlocks() || entry->getDeltaBlocks()->empty()) {
            continue;
        }
        if (static_cast<int>(entry->getDeltaOp()) != 0) {
            const auto shown = entry->toString();
            LOG(WARNING) << "DeltaBlocks is not a validate block " << wcomOrNull(shown);
            continue;
        }
        const std::string prefix = fileId + ".delta/" + std::to_string(entry->getDeltaGeneration()) + "/";
        size_t index = 0;
        for (const auto& block : *entry->getDeltaBlocks()) {
            const auto name = text(prefix + std::to_string(index++));
            auto key = WfsUtil::concatPath(block ? block->getBackendLocation() : nullptr, name);
            result->push_back(backend->getKvyFullPath(key ? *key : std::string(), false));
        }
    }
    return result;
}

std::shared_ptr<WfsStatus> WfsCmdBlockResolver::apply(const std::shared_ptr<std::string>& location,
                                                      const StatusFunction& fn) {
    VLOG(99) << "Apply to object location " << wcomOrNull(location);
    if (!backend) {
        if (auto service = storeSystem->getWfsStoreContext()->getBackendService()) {
            backend = std::make_shared<WfsCmdCloudObjectBackend>(std::move(service));
        }
    }
    if (!backend) {
        return std::make_shared<WfsStatus>(WfsCode::NotImplemented, "no object store for the block data");
    }
    const auto copyOptions = [&] {
        return operationOptions ? std::make_shared<WdoOperationOptions>(*operationOptions)
                                : std::make_shared<WdoOperationOptions>();
    };
    auto record = std::make_shared<WfsKvyFileStatus>();
    auto statusRequest = std::make_shared<WfsCmdObjectBackend::GetStatusRequest>();
    statusRequest->path = location;
    statusRequest->fileStatus = record.get();
    statusRequest->lsExtended = true;
    statusRequest->options = copyOptions();
    auto status = backend->getStatus(statusRequest);
    if (!status->ok()) {
        return asIOError(status);
    }
    if (record->type == 1) {
        auto result = fn(record);
        return result ? result : WfsStatus::OK();
    }
    // A directory of objects (a composed block): every page is visited, so no object beyond
    // the first thousand is left out.
    std::shared_ptr<std::string> marker;
    // The block store's marker is its own: each must be new to this listing.
    WcomPageMarkerGuard guard(WcomPageMarkerGuard::Kind::kOpaque);
    do {
        std::vector<std::shared_ptr<WfsKvyFileStatus>> entries;
        auto listRequest = std::make_shared<WfsCmdObjectBackend::ListRequest>();
        listRequest->path = location;
        listRequest->detail = true;
        listRequest->maxKeys = kListPageSize;
        listRequest->marker = marker;
        listRequest->options = copyOptions();
        listRequest->entries = &entries;
        status = backend->list(listRequest);
        if (!status->ok()) {
            return asIOError(status);
        }
        for (const auto& entry : entries) {
            auto result = fn(entry);
            if (result && !result->ok()) {
                return result;
            }
        }
        if (listRequest->truncated &&
            !guard.advance(listRequest->marker ? std::string_view(*listRequest->marker) : std::string_view())) {
            return std::make_shared<WfsStatus>(WfsCode::IOError,
                                               "listing of " + *location + " is truncated, a page " + guard.refusal());
        }
        marker = listRequest->truncated ? listRequest->marker : nullptr;
    } while (marker);
    return WfsStatus::OK();
}

std::shared_ptr<std::string> WfsCmdBlockResolver::CanonicalizePath(const char* value) {
    return WfsCommandBase::CanonicalizePath(value);
}

std::shared_ptr<std::string> WfsCmdBlockResolver::CanonicalizePath(const std::shared_ptr<std::string>& value) {
    return WfsCommandBase::CanonicalizePath(value);
}
