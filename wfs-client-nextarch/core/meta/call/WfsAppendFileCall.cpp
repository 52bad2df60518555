/*
 * Builds the request and response of one append, and runs them through WfsInnerCallFrame::run with
 * the message texts that execute() puts together from the request.
 */
#include "wfs-client-nextarch/core/meta/call/WfsAppendFileCall.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallFrame.h"

WfsAppendFileCall::WfsAppendFileCall(std::shared_ptr<WfsHttpOptions> options)
    : WfsHttpBaseCall(std::move(options)),
      request(std::make_shared<WfsAppendFileRequest>()),
      response(std::make_shared<WfsAppendFileResponse>()) {
    initRequestWithOptions(request);
}

void WfsAppendFileCall::execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    WfsInnerCallFrame::Lines lines;
    lines.before = "appendFile path ";
    lines.success = "Successfully appendFile path ";
    lines.failure = "Failed to appendFile path ";
    lines.suffix = " clientName " + WfsInnerCallFrame::shown(request->getClientName());
    auto path = request->getPath();
    // The lambda captures path by reference, so if run changes it through the pointer, the changed
    // path is what the request is built from.
    WfsInnerCallFrame::run(*this, ctx, request, response, lines, &path, [&]() {
        request->setPath(path);
        request->prepareRequest();
    });
}
