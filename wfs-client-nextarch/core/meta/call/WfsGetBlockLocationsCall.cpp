/*
 * Asks for the blocks that cover a byte range of a file and logs the outcome. Offset and length go
 * into the log suffix before the run starts.
 */
#include "wfs-client-nextarch/core/meta/call/WfsGetBlockLocationsCall.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallFrame.h"

WfsGetBlockLocationsCall::WfsGetBlockLocationsCall(std::shared_ptr<WfsHttpOptions> options)
    : WfsHttpBaseCall(std::move(options)),
      request(std::make_shared<WfsGetBlockLocationsRequest>()),
      response(std::make_shared<WfsGetBlockLocationsResponse>()) {
    initRequestWithOptions(request);
}

void WfsGetBlockLocationsCall::execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    WfsInnerCallFrame::Lines lines;
    lines.before = "GetBlockLocations for ";
    lines.success = "Successfully GetBlockLocations ";
    lines.failure = "Failed to NS META GetBlockLocations for ";
    lines.suffix =
        " offset " + std::to_string(request->getOffset()) + " length " + std::to_string(request->getLength());
    auto path = request->getPath();
    // The run gets the address of the local path, and the callback puts that path back into the
    // request before preparing it.
    WfsInnerCallFrame::run(*this, ctx, request, response, lines, &path, [&]() {
        request->setPath(path);
        request->prepareRequest();
    });
}
