/*
 * Sends one fsyncFile request and logs its start, success or failure. The constructor creates the
 * request and response once, and execute lends both to WfsInnerCallFrame::run. The log texts are
 * built from the request's values before the run starts.
 */
#include "wfs-client-nextarch/core/meta/call/WfsFsyncFileCall.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallFrame.h"

WfsFsyncFileCall::WfsFsyncFileCall(std::shared_ptr<WfsHttpOptions> options)
    : WfsHttpBaseCall(std::move(options)),
      request(std::make_shared<WfsFsyncFileRequest>()),
      response(std::make_shared<WfsFsyncFileResponse>()) {
    initRequestWithOptions(request);
}

void WfsFsyncFileCall::execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    WfsInnerCallFrame::Lines lines;
    lines.before = "FlushFile for ";
    lines.success = "Successfully FlushFile for ";
    lines.failure = "Failed to NS META FlushFile for ";
    lines.suffix = " fileId " + std::to_string(request->getFileId()) + " lastBlockLength " +
                   std::to_string(request->getLastBlockLength()) + " clientName " +
                   WfsInnerCallFrame::shown(request->getClientName());
    // A local copy whose address goes to the run; the callback stores it back before the body is
    // built, so the request carries the path as the run leaves it.
    auto path = request->getPath();
    WfsInnerCallFrame::run(*this, ctx, request, response, lines, &path, [&]() {
        request->setPath(path);
        request->prepareRequest();
    });
}
