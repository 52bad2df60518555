#include "wfs-client-nextarch/core/meta/call/WfsRemoveAclInnerCall.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallFrame.h"

WfsRemoveAclInnerCall::WfsRemoveAclInnerCall(std::shared_ptr<WfsHttpOptions> options)
    : WfsHttpBaseCall(std::move(options)),
      request(std::make_shared<WfsRemoveAclInnerRequest>()),
      response(std::make_shared<WfsRemoveAclInnerResponse>()) {
    initRequestWithOptions(request);
}

void WfsRemoveAclInnerCall::execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    WfsInnerCallFrame::Lines lines;
    lines.before = "remove acl path ";
    lines.success = "Successfully remove acl  path ";
    lines.failure = "Failed to remove acl  path ";
    auto path = request->getPath();
    WfsInnerCallFrame::run(*this, ctx, request, response, lines, &path, [&]() {
        request->setPath(path);
        request->prepareRequest();
    });
}
