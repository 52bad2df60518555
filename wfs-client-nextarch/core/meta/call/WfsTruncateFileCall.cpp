#include "wfs-client-nextarch/core/meta/call/WfsTruncateFileCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/core/meta/call/WfsInnerCallFrame.h"

WfsTruncateFileCall::WfsTruncateFileCall(std::shared_ptr<WfsHttpOptions> options)
    : WfsHttpBaseCall(std::move(options)),
      request(std::make_shared<WfsTruncateFileRequest>()),
      response(std::make_shared<WfsTruncateFileResponse>()) {
    initRequestWithOptions(request);
}

void WfsTruncateFileCall::execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    WfsInnerCallFrame::Lines lines;
    lines.before = "TruncateFile for ";
    lines.success = "Successfully TruncateFile ";
    lines.failure = "Failed to NS META TruncateFile for ";
    lines.suffix = " size " + std::to_string(request->getSize()) + " clientName " +
                   WfsInnerCallFrame::shown(request->getClientName());
    lines.check = [&](WfsInnerCallFrame::Lines&) {
        // A length nobody gave would cut the file to whatever the field happened to hold.
        if (request->getSize() < 0) {
            ctx->setWfsStatus(std::make_shared<WfsStatus>(
                WfsCode::InvalidArgument, "Invalid truncate size " + std::to_string(request->getSize())));
            return false;
        }
        return true;
    };
    auto path = request->getPath();
    WfsInnerCallFrame::run(*this, ctx, request, response, lines, &path, [&]() {
        request->setPath(path);
        request->prepareRequest();
    });
}
