#include "wfs-client-nextarch/core/meta/call/WfsRestoreInnerCall.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallFrame.h"

WfsRestoreInnerCall::WfsRestoreInnerCall(std::shared_ptr<WfsHttpOptions> options)
    : WfsHttpBaseCall(std::move(options)),
      request(std::make_shared<WfsRestoreInnerRequest>()),
      response(std::make_shared<WfsRestoreInnerResponse>()) {
    initRequestWithOptions(request);
}

void WfsRestoreInnerCall::execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    WfsInnerCallFrame::Lines lines;
    lines.before = "restore path ";
    lines.success = "Successfully restore path ";
    lines.failure = "Failed to restore path ";
    auto path = request->getPath();
    WfsInnerCallFrame::run(*this, ctx, request, response, lines, &path, [&]() {
        request->setPath(path);
        request->prepareRequest();
    });
}
