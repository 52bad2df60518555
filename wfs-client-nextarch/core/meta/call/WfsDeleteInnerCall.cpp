#include "wfs-client-nextarch/core/meta/call/WfsDeleteInnerCall.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallFrame.h"

WfsDeleteInnerCall::WfsDeleteInnerCall(std::shared_ptr<WfsHttpOptions> options)
    : WfsHttpBaseCall(std::move(options)),
      request(std::make_shared<WfsDeleteInnerRequest>()),
      response(std::make_shared<WfsDeleteInnerResponse>()) {
    initRequestWithOptions(request);
}

void WfsDeleteInnerCall::execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    WfsInnerCallFrame::Lines lines;
    lines.before = "delete path ";
    lines.success = "Successfully delete path ";
    lines.failure = "Failed to delete path ";
    auto path = request->getPath();
    WfsInnerCallFrame::run(*this, ctx, request, response, lines, &path, [&]() {
        request->setPath(path);
        request->prepareRequest();
    });
}
