/*
 * Runs completeFile through the shared call frame, with message texts that name the file id, the
 * last block and the client.
 */
#include "wfs-client-nextarch/core/meta/call/WfsCompleteFileCall.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallFrame.h"
#include "wfs-common-nextarch/ccapi/WfsExtendedBlock.h"

WfsCompleteFileCall::WfsCompleteFileCall(std::shared_ptr<WfsHttpOptions> options)
    : WfsHttpBaseCall(std::move(options)),
      request(std::make_shared<WfsCompleteFileRequest>()),
      response(std::make_shared<WfsCompleteFileResponse>()) {
    initRequestWithOptions(request);
}

void WfsCompleteFileCall::execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    WfsInnerCallFrame::Lines lines;
    lines.before = "CompleteFile for ";
    lines.success = "Successfully CompleteFile ";
    lines.failure = "Failed to NS META CompleteFile for ";
    const auto& block = request->getBlock();
    // A file without a last block shows an empty text here: file id 7 gives " fileId 7 block
    // clientName " and then the name. The test also keeps toString() from being called on a null
    // block.
    lines.suffix = " fileId " + std::to_string(request->getFileId()) + " block " +
                   (block ? block->toString() : std::string()) + " clientName " +
                   WfsInnerCallFrame::shown(request->getClientName());
    auto path = request->getPath();
    // The request takes the local path back first, so prepareRequest() encodes the path as run
    // left it.
    WfsInnerCallFrame::run(*this, ctx, request, response, lines, &path, [&]() {
        request->setPath(path);
        request->prepareRequest();
    });
}
