/*
 * Runs the setOwner call through WfsInnerCallFrame, with the user worked into the log texts and
 * the path handled by the frame.
 */
#include "wfs-client-nextarch/core/meta/call/WfsSetOwnerInnerCall.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallFrame.h"

WfsSetOwnerInnerCall::WfsSetOwnerInnerCall(std::shared_ptr<WfsHttpOptions> options)
    : WfsHttpBaseCall(std::move(options)),
      request(std::make_shared<WfsSetOwnerInnerRequest>()),
      response(std::make_shared<WfsSetOwnerInnerResponse>()) {
    initRequestWithOptions(request);
}

void WfsSetOwnerInnerCall::execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    WfsInnerCallFrame::Lines lines;
    lines.before = "set set owner ";
    lines.success = "Successfully set owner  path ";
    lines.failure = "Failed to set owner ";
    // The user has to be added before run receives the texts. With user "root" the failure text
    // starts "Failed to set owner root for path "; the group is not part of it.
    lines.before += WfsInnerCallFrame::shown(request->getUser()) + " for path ";
    lines.failure += WfsInnerCallFrame::shown(request->getUser()) + " for path ";
    auto path = request->getPath();
    WfsInnerCallFrame::run(*this, ctx, request, response, lines, &path, [&]() {
        request->setPath(path);
        request->prepareRequest();
    });
}
