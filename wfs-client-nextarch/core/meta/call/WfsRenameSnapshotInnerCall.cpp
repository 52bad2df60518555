#include "wfs-client-nextarch/core/meta/call/WfsRenameSnapshotInnerCall.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallFrame.h"

WfsRenameSnapshotInnerCall::WfsRenameSnapshotInnerCall(std::shared_ptr<WfsHttpOptions> options)
    : WfsHttpBaseCall(std::move(options)),
      request(std::make_shared<WfsRenameSnapshotInnerRequest>()),
      response(std::make_shared<WfsRenameSnapshotInnerResponse>()) {
    initRequestWithOptions(request);
}

void WfsRenameSnapshotInnerCall::execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    WfsInnerCallFrame::Lines lines;
    lines.before = "renameSnapshot from ";
    lines.success = "Successfully renameSnapshot from ";
    lines.failure = "Failed to renameSnapshot from ";
    const std::string names = WfsInnerCallFrame::shown(request->getSrcSnapshotName()) + " to " +
                              WfsInnerCallFrame::shown(request->getDstSnapshotName()) + " at the path: ";
    lines.before += names;
    lines.success += names;
    lines.failure += names;
    auto path = request->getPath();
    WfsInnerCallFrame::run(*this, ctx, request, response, lines, &path, [&]() {
        request->setPath(path);
        request->prepareRequest();
    });
}
