/*
 * Runs the setLock call through WfsInnerCallFrame, which receives the log texts, the path and a
 * step that builds the body.
 */
#include "wfs-client-nextarch/core/meta/call/WfsSetLockInnerCall.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallFrame.h"

WfsSetLockInnerCall::WfsSetLockInnerCall(std::shared_ptr<WfsHttpOptions> options)
    : WfsHttpBaseCall(std::move(options)),
      request(std::make_shared<WfsSetLockInnerRequest>()),
      response(std::make_shared<WfsSetLockInnerResponse>()) {
    initRequestWithOptions(request);
}

void WfsSetLockInnerCall::execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    WfsInnerCallFrame::Lines lines;
    lines.before = "SetLock path ";
    lines.success = "Successfully SetLock path ";
    lines.failure = "Failed to SetLock path ";
    auto path = request->getPath();
    // The lambda holds path by reference and stores it back before prepareRequest, so a change run
    // makes through &path reaches the request body.
    WfsInnerCallFrame::run(*this, ctx, request, response, lines, &path, [&]() {
        request->setPath(path);
        request->prepareRequest();
    });
}
