#include "wfs-client-nextarch/core/meta/call/WfsSetTimesInnerCall.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallFrame.h"

WfsSetTimesInnerCall::WfsSetTimesInnerCall(std::shared_ptr<WfsHttpOptions> options)
    : WfsHttpBaseCall(std::move(options)),
      request(std::make_shared<WfsSetTimesInnerRequest>()),
      response(std::make_shared<WfsSetTimesInnerResponse>()) {
    initRequestWithOptions(request);
}

void WfsSetTimesInnerCall::execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    WfsInnerCallFrame::Lines lines;
    lines.before = "set times path ";
    lines.success = "Successfully set times path ";
    lines.failure = "Failed to set times path ";
    auto path = request->getPath();
    WfsInnerCallFrame::run(*this, ctx, request, response, lines, &path, [&]() {
        request->setPath(path);
        request->prepareRequest();
    });
}
