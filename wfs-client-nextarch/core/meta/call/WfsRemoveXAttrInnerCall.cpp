#include "wfs-client-nextarch/core/meta/call/WfsRemoveXAttrInnerCall.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallFrame.h"

WfsRemoveXAttrInnerCall::WfsRemoveXAttrInnerCall(std::shared_ptr<WfsHttpOptions> options)
    : WfsHttpBaseCall(std::move(options)),
      request(std::make_shared<WfsRemoveXAttrInnerRequest>()),
      response(std::make_shared<WfsRemoveXAttrInnerResponse>()) {
    initRequestWithOptions(request);
}

void WfsRemoveXAttrInnerCall::execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    WfsInnerCallFrame::Lines lines;
    lines.before = "remove WfsXAttr path ";
    lines.success = "Successfully remove WfsXAttr path ";
    lines.failure = "Failed to remove WfsXAttr path ";
    auto path = request->getPath();
    WfsInnerCallFrame::run(*this, ctx, request, response, lines, &path, [&]() {
        request->setPath(path);
        request->prepareRequest();
    });
}
