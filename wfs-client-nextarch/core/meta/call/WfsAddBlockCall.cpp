#include "wfs-client-nextarch/core/meta/call/WfsAddBlockCall.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallFrame.h"

WfsAddBlockCall::WfsAddBlockCall(std::shared_ptr<WfsHttpOptions> options)
    : WfsHttpBaseCall(std::move(options)),
      request(std::make_shared<WfsAddBlockRequest>()),
      response(std::make_shared<WfsAddBlockResponse>()) {
    initRequestWithOptions(request);
}

void WfsAddBlockCall::execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    WfsInnerCallFrame::Lines lines;
    lines.before = "AddBlocks path ";
    lines.success = "Successfully AddBlocks path ";
    lines.failure = "Failed to AddBlocks path ";
    lines.suffix = " block " + WfsInnerCallFrame::shown(request->getBlock());
    auto path = request->getPath();
    WfsInnerCallFrame::run(*this, ctx, request, response, lines, &path, [&]() {
        request->setPath(path);
        request->prepareRequest();
    });
}
