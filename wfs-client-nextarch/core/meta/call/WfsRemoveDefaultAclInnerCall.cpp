#include "wfs-client-nextarch/core/meta/call/WfsRemoveDefaultAclInnerCall.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallFrame.h"

WfsRemoveDefaultAclInnerCall::WfsRemoveDefaultAclInnerCall(std::shared_ptr<WfsHttpOptions> options)
    : WfsHttpBaseCall(std::move(options)),
      request(std::make_shared<WfsRemoveDefaultAclInnerRequest>()),
      response(std::make_shared<WfsRemoveDefaultAclInnerResponse>()) {
    initRequestWithOptions(request);
}

void WfsRemoveDefaultAclInnerCall::execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    WfsInnerCallFrame::Lines lines;
    lines.before = "RemoveDefaultAcl path ";
    lines.success = "Successfully RemoveDefaultAcl path ";
    lines.failure = "Failed to RemoveDefaultAcl path ";
    auto path = request->getPath();
    WfsInnerCallFrame::run(*this, ctx, request, response, lines, &path, [&]() {
        request->setPath(path);
        request->prepareRequest();
    });
}
