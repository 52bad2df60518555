#include "wfs-client-nextarch/core/meta/call/WfsGetListingCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/core/meta/call/WfsInnerCallFrame.h"
#include "wfs-common-nextarch/ccapi/WfsFileStatus.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"

WfsGetListingCall::WfsGetListingCall(std::shared_ptr<WfsHttpOptions> options)
    : WfsHttpBaseCall(std::move(options)),
      request(std::make_shared<WfsGetListingRequest>()),
      response(std::make_shared<WfsGetListingResponse>()) {
    initRequestWithOptions(request);
}

void WfsGetListingCall::execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    WfsInnerCallFrame::Lines lines;
    lines.before = "getListing path ";
    lines.success = "Successfully getListing path ";
    lines.failure = "Failed to getListing path ";
    lines.logNoClient = false;
    auto path = request->getPath();
    WfsInnerCallFrame::run(*this, ctx, request, response, lines, &path, [&]() {
        request->setPath(path);
        request->prepareRequest();
    });
    if (!ctx || !ctx->isOk()) return;
    for (const auto& entry : *response->getDirectoryListing()) {
        const auto& name = entry->getPath();
        if (!name || name->empty() || *name == "." || *name == ".." || name->find('/') != std::string::npos) {
            LOG(WARNING) << "getListing of " << WfsInnerCallFrame::shown(path) << " answered the entry name \""
                         << WfsInnerCallFrame::shown(name) << "\"";
            ctx->setWfsStatus(std::make_shared<WfsStatus>(
                WfsCode::Corruption, "Invalid entry name in the listing of " + WfsInnerCallFrame::shown(path)));
            response->getDirectoryListing()->clear();
            return;
        }
    }
}

std::shared_ptr<WfsGetListingResponse::StatusList> WfsGetListingCall::getDirectoryListing() {
    auto result = std::make_shared<WfsGetListingResponse::StatusList>();
    const auto& entries = response->getDirectoryListing();
    if (!entries) return result;
    auto dir = request->getPath();
    const bool root = !dir || dir->empty() || *dir == "/";
    // The joined paths of a page live in one block, as the page's records do.
    auto paths = std::make_shared<std::vector<std::string>>();
    paths->reserve(entries->size());
    for (const auto& entry : *entries) {
        const auto& name = entry->getPath();
        if (!name || name->empty()) {
            entry->setPath(dir);
            result->push_back(entry);
            continue;
        }
        paths->push_back((root ? std::string() : *dir) + "/" + *name);
        entry->setPath(std::shared_ptr<std::string>(paths, &paths->back()));
        result->push_back(entry);
    }
    return result;
}
