#include "wfs-client-nextarch/core/meta/call/WfsRenameInnerCall.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallFrame.h"

WfsRenameInnerCall::WfsRenameInnerCall(std::shared_ptr<WfsHttpOptions> options)
    : WfsHttpBaseCall(std::move(options)),
      request(std::make_shared<WfsRenameInnerRequest>()),
      response(std::make_shared<WfsRenameInnerResponse>()) {
    initRequestWithOptions(request);
}

void WfsRenameInnerCall::execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    WfsInnerCallFrame::Lines lines;
    lines.before = "Rename from ";
    lines.success = "Successfully Rename ";
    lines.failure = "Failed to NS META Rename from ";
    lines.check = [&](WfsInnerCallFrame::Lines& own) {
        auto src = request->getSrcPath();
        if (!WfsInnerCallFrame::checkPath(*this, ctx, src, "Failed to checkSrcPath")) return false;
        request->setSrcPath(src);
        auto dst = request->getDstPath();
        if (!WfsInnerCallFrame::checkPath(*this, ctx, dst, "Failed to checkDstPath")) return false;
        request->setDstPath(dst);
        own.suffix = *src + " to " + *dst;
        return true;
    };
    WfsInnerCallFrame::run(*this, ctx, request, response, lines, nullptr, [&]() { request->prepareRequest(); });
}
