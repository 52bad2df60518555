/*
 * Runs the setPermission call through WfsInnerCallFrame, giving it the log texts, the path and the
 * step that builds the body.
 */
#include "wfs-client-nextarch/core/meta/call/WfsSetPermissionInnerCall.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallFrame.h"

WfsSetPermissionInnerCall::WfsSetPermissionInnerCall(std::shared_ptr<WfsHttpOptions> options)
    : WfsHttpBaseCall(std::move(options)),
      request(std::make_shared<WfsSetPermissionInnerRequest>()),
      response(std::make_shared<WfsSetPermissionInnerResponse>()) {
    initRequestWithOptions(request);
}

void WfsSetPermissionInnerCall::execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    WfsInnerCallFrame::Lines lines;
    lines.before = "set permission path ";
    lines.success = "Successfully set permission path ";
    lines.failure = "Failed to set permission path ";
    auto path = request->getPath();
    WfsInnerCallFrame::run(*this, ctx, request, response, lines, &path, [&]() {
        // The path is written back first because prepareRequest reads it from the request, not
        // from the local variable that run was given by address.
        request->setPath(path);
        request->prepareRequest();
    });
}
