#include "wfs-client-nextarch/core/meta/call/WfsListDirectoryInnerCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetListingCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsInnerCallFrame.h"
#include "wfs-common-nextarch/ccapi/WfsFileStatus.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomPageMarkerGuard.h"

WfsListDirectoryInnerCall::WfsListDirectoryInnerCall(std::shared_ptr<WfsHttpOptions> options)
    : WfsHttpBaseCall(std::move(options)),
      listResult(std::make_shared<StatusList>()),
      nextMarker(std::make_shared<std::string>()) {}

void WfsListDirectoryInnerCall::execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    if (iterative && recursive) {
        ctx->setWfsStatus(
            std::make_shared<WfsStatus>(WfsCode::InvalidArgument, "not support iterative and recursive at same time."));
        return;
    }
    if (recursive) {
        listDirectoryRecursive(ctx, path);
    } else {
        listAllDirectoryItems(ctx, path, *listResult, iterative);
    }
    VLOG(1) << "listDirectory in " << WfsInnerCallFrame::shown(path) << " result " << listResult->size();
}

std::string WfsListDirectoryInnerCall::describe(bool pageOnly) const {
    return WfsInnerCallFrame::shown(path) + " iterative " + (pageOnly ? "1" : "0") + " marker " +
           WfsInnerCallFrame::shown(marker) + " maxKeys " + std::to_string(maxKeys) + " isCmd " + (isCmd ? "1" : "0");
}

void WfsListDirectoryInnerCall::listAllDirectoryItems(std::shared_ptr<WfsStoreHandleCtx>& ctx,
                                                      const std::shared_ptr<std::string>& dir, StatusList& target,
                                                      bool pageOnly) {
    if (VLOG_IS_ON(3)) LOG(INFO) << "List directory path " << describe(pageOnly);
    if (pageOnly) {
        WfsGetListingCall page(callOptions);
        page.setPath(dir);
        page.setNeedLocation(needLocation);
        page.setIsCmd(isCmd);
        page.setMarker(marker);
        page.setMaxKeys(maxKeys);
        page.execute(ctx);
        if (!ctx->isOk()) return;
        nextMarker = page.getNextMarker();
        truncated = page.isIsTruncated();
        auto entries = page.getDirectoryListing();
        target.insert(target.end(), entries->begin(), entries->end());
    } else {
        auto pageMarker = std::make_shared<std::string>();
        // The service's markers have no order to rely on: each must be new to this listing.
        WcomPageMarkerGuard guard(WcomPageMarkerGuard::Kind::kOpaque);
        while (true) {
            WfsGetListingCall page(callOptions);
            page.setPath(dir);
            page.setNeedLocation(needLocation);
            page.setIsCmd(isCmd);
            if (!pageMarker->empty()) {
                // The service's next marker may be a full path; the page starts after its name.
                const auto slash = pageMarker->rfind('/');
                const bool whole = slash == std::string::npos || slash + 1 == pageMarker->size();
                page.setMarker(whole ? pageMarker : std::make_shared<std::string>(pageMarker->substr(slash + 1)));
            }
            page.execute(ctx);
            if (!ctx->isOk()) return;
            auto entries = page.getDirectoryListing();
            target.insert(target.end(), entries->begin(), entries->end());
            if (!page.isIsTruncated()) break;
            auto next = page.getNextMarker();
            // Asking again without a new marker would list pages already listed, forever.
            if (!guard.advance(next ? std::string_view(*next) : std::string_view())) {
                ctx->setWfsStatus(std::make_shared<WfsStatus>(
                    WfsCode::Corruption,
                    "Truncated listing page " + guard.refusal() + " for " + WfsInnerCallFrame::shown(dir)));
                return;
            }
            pageMarker = next;
        }
    }
    if (VLOG_IS_ON(3)) LOG(INFO) << "Successfully list directory path " << describe(pageOnly);
}

void WfsListDirectoryInnerCall::listDirectoryRecursive(std::shared_ptr<WfsStoreHandleCtx>& ctx,
                                                       const std::shared_ptr<std::string>& dir) {
    // Depth first with an explicit stack of the listings still being walked, so the depth of
    // the tree never becomes the depth of the call stack. Entries go into the result in
    // pre-order: a directory, then its whole subtree, then its next sibling.
    struct Level {
        StatusList entries;
        size_t next = 0;
    };
    std::vector<Level> stack(1);
    listAllDirectoryItems(ctx, dir, stack.back().entries, false);
    if (!ctx->isOk()) return;
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.next == level.entries.size()) {
            stack.pop_back();
            continue;
        }
        auto entry = level.entries[level.next++];
        listResult->push_back(entry);
        if (!entry->isDir()) continue;
        Level child;
        listAllDirectoryItems(ctx, entry->getPath(), child.entries, false);
        if (!ctx->isOk()) return;
        stack.push_back(std::move(child));
    }
}
