/*
 * Runs createFile through the shared call frame. The message suffix is put together from the
 * request before the run, so every setter must have been called by then.
 */
#include "wfs-client-nextarch/core/meta/call/WfsCreateFileCall.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallFrame.h"

WfsCreateFileCall::WfsCreateFileCall(std::shared_ptr<WfsHttpOptions> options)
    : WfsHttpBaseCall(std::move(options)),
      request(std::make_shared<WfsCreateFileRequest>()),
      response(std::make_shared<WfsCreateFileResponse>()) {
    initRequestWithOptions(request);
}

void WfsCreateFileCall::execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    WfsInnerCallFrame::Lines lines;
    lines.before = "createFile path ";
    lines.success = "Successfully createFile path ";
    lines.failure = "Failed to createFile path ";
    // With block size 134217728, parents wanted and three replicas this starts " blockSize
    // 134217728 createParent 1 replication 3". The permission is not part of the text.
    lines.suffix = " blockSize " + std::to_string(request->getBlockSize()) + " createParent " +
                   (request->getCreateParent() ? "1" : "0") + " replication " +
                   std::to_string(request->getReplication()) + " clientName " +
                   WfsInnerCallFrame::shown(request->getClientName()) + " flag " +
                   WfsInnerCallFrame::shown(request->getFlag());
    auto path = request->getPath();
    // The path goes in by address and is written back in the lambda, so the request is built from
    // whatever run leaves there.
    WfsInnerCallFrame::run(*this, ctx, request, response, lines, &path, [&]() {
        request->setPath(path);
        request->prepareRequest();
    });
}
