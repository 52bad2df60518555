/*
 * Walks a store's tree lazily over two containers: a queue of listed entries and a stack of
 * directories still to be listed. init() seeds the queue with the root's status, next() takes from
 * the front of the queue and stacks each directory it hands out, and fetchMore() refills the queue
 * from the top of the stack. init() has to come first: without it both containers are empty and
 * next() reports the end at once.
 */
#include "wfs-tools-nextarch/common/WfsCmdTreeWalker.h"

#include "wfs-tools-nextarch/common/WfsCmdStoreRequest.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-store/core/WdoFileStatus.h"
#include "wirax-store/core/WdoGetFileStatusCall.h"
#include "wirax-store/core/WdoListDirCall.h"
#include "wirax-store/core/WdoListDirResult.h"
#include "wirax-store/core/WdoPath.h"

namespace {

// Compared with an entry's type in next(); entries of other types are handed out but not listed.
constexpr int32_t kDirectoryType = 1;

std::shared_ptr<WfsStatus> endOfTree() {
    return std::make_shared<WfsStatus>(WfsCode::EndOfFile, "Reached end of the directory tree");
}

}  // namespace

WfsCmdTreeWalker::WfsCmdTreeWalker(std::shared_ptr<WfsStoreSystem> storeSystem, std::shared_ptr<std::string> rootPath)
    : storeSystem(std::move(storeSystem)), rootPath(std::move(rootPath)), dirStack(std::make_shared<DirStack>()) {
    // Without a store the table stays null, and runMeta then answers NotImplemented before it
    // touches the store pointer.
    if (this->storeSystem) {
        metaOperation = WfsCmdStoreRequest::metaTableOf(this->storeSystem);
    }
}

std::shared_ptr<WfsStatus> WfsCmdTreeWalker::getFileStatus(const std::shared_ptr<std::string>& path,
                                                           std::shared_ptr<WdoFileStatus>& status) {
    return WfsCmdStoreRequest::runMeta(
        storeSystem, metaOperation, &WdoMetaOperation::getFileStatusOptions, &WdoMetaOperation::getFileStatusCall,
        [&](auto& options) { options.path = path; }, [&](auto& call, auto&) { status = call.result; });
}

std::shared_ptr<WfsStatus> WfsCmdTreeWalker::listIterative(const std::shared_ptr<std::string>& path,
                                                           const std::shared_ptr<std::string>& marker, int limit,
                                                           std::shared_ptr<WdoListDirResult>& result) {
    return WfsCmdStoreRequest::runMeta(
        storeSystem, metaOperation, &WdoMetaOperation::listDirOptions, &WdoMetaOperation::listDirCall,
        [&](auto& options) {
            options.path = path;
            options.recursive = false;
            options.maxKeys = limit;
            options.iterative = true;
            // The first page has no marker, so the option keeps the default the table gave it.
            if (marker) {
                options.marker = marker;
            }
            options.needLocation = false;
        },
        [&](auto& call, auto&) { result = call.result; });
}

std::shared_ptr<WfsStatus> WfsCmdTreeWalker::init() {
    std::shared_ptr<WdoFileStatus> root;
    auto status = getFileStatus(rootPath, root);
    if (status->isOk()) {
        // The root is itself the first entry next() hands out; if it is a directory, that step
        // stacks it for listing.
        dirStack->entries.push_back(root);
    }
    return status;
}

bool WfsCmdTreeWalker::hasNext() const { return !dirStack->entries.empty() || !dirStack->dirs.empty(); }

// Needs at least one stacked directory, since back() of an empty deque is undefined; next() checks
// this before calling.
std::shared_ptr<WfsStatus> WfsCmdTreeWalker::fetchMore() {
    const auto path = dirStack->dirs.back().path;
    const auto marker = dirStack->dirs.back().marker;
    std::shared_ptr<WdoListDirResult> page;
    auto status = listIterative(path, marker, kPageSize, page);
    if (!status->isOk()) {
        // Dropping the directory keeps the following call from repeating the same failed request.
        dirStack->dirs.pop_back();
        return status;
    }
    const bool more = page && page->truncated;
    // The service's markers have no order to rely on: each must be new to this directory.
    auto& guard = dirStack->dirs.back().guard;
    const bool canGoOn =
        more && guard.advance(page->nextMarker ? std::string_view(*page->nextMarker) : std::string_view());
    // A page that claims more but names no new place to go on from would be listed again and
    // again: the directory is given up, and the caller learns that it was not walked whole.
    std::shared_ptr<WfsStatus> result = WfsStatus::OK();
    // guard refers into the top stack element, so its refusal text must be read before that
    // element is popped below.
    if (more && !canGoOn) {
        result = std::make_shared<WfsStatus>(
            WfsCode::Corruption, "listing of " + wcomOrNull(path) + " is truncated, a page " + guard.refusal());
    }
    if (canGoOn) {
        dirStack->dirs.back().marker = page->nextMarker;
    } else {
        dirStack->dirs.pop_back();
    }
    if (page && page->fileStatuses) {
        for (const auto& entry : *page->fileStatuses) {
            dirStack->entries.push_back(entry);
        }
    }
    return result;
}

std::shared_ptr<WfsStatus> WfsCmdTreeWalker::next(std::shared_ptr<WdoFileStatus>& status) {
    // A page can come back without entries, so fetching repeats until one brings some, a fetch
    // fails or the stack runs out.
    while (dirStack->entries.empty()) {
        if (dirStack->dirs.empty()) {
            return endOfTree();
        }
        auto fetched = fetchMore();
        if (!fetched->isOk()) {
            return fetched;
        }
    }
    auto entry = dirStack->entries.front();
    dirStack->entries.pop_front();
    // If a page holds directories b and c, both are handed out first; then c, stacked last, is
    // listed before b.
    if (entry && entry->type == kDirectoryType && entry->path) {
        dirStack->dirs.push_back(
            {entry->path->toString(), nullptr, WcomPageMarkerGuard(WcomPageMarkerGuard::Kind::kOpaque)});
    }
    status = entry;
    return WfsStatus::OK();
}
