#include "wfs-client-nextarch/core/meta/call/WfsUnsetRootPolicyInnerCall.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallFrame.h"

WfsUnsetRootPolicyInnerCall::WfsUnsetRootPolicyInnerCall(std::shared_ptr<WfsHttpOptions> options)
    : WfsHttpBaseCall(std::move(options)),
      request(std::make_shared<WfsUnsetRootPolicyInnerRequest>()),
      response(std::make_shared<WfsUnsetRootPolicyInnerResponse>()) {
    initRequestWithOptions(request);
}

void WfsUnsetRootPolicyInnerCall::execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    WfsInnerCallFrame::Lines lines;
    lines.before = "unsetRootPolicy with root path ";
    lines.success = "Successfully unsetRootPolicy rootPath ";
    lines.failure = "Failed to unsetRootPolicy rootPath ";
    auto rootPath = request->getRootPath();
    WfsInnerCallFrame::run(*this, ctx, request, response, lines, &rootPath, [&]() {
        request->setRootPath(rootPath);
        request->prepareRequest();
    });
}
