#include "wfs-client-nextarch/core/meta/call/WfsSetXAttrInnerCall.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallFrame.h"

WfsSetXAttrInnerCall::WfsSetXAttrInnerCall(std::shared_ptr<WfsHttpOptions> options)
    : WfsHttpBaseCall(std::move(options)),
      request(std::make_shared<WfsSetXAttrInnerRequest>()),
      response(std::make_shared<WfsSetXAttrInnerResponse>()) {
    initRequestWithOptions(request);
}

void WfsSetXAttrInnerCall::execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    WfsInnerCallFrame::Lines lines;
    lines.before = "set WfsXAttr path ";
    lines.success = "Successfully set WfsXAttr path ";
    lines.failure = "Failed to set WfsXAttr path ";
    auto path = request->getPath();
    WfsInnerCallFrame::run(*this, ctx, request, response, lines, &path, [&]() {
        request->setPath(path);
        request->prepareRequest();
    });
}
