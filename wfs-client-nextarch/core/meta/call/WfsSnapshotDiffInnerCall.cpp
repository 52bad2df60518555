#include "wfs-client-nextarch/core/meta/call/WfsSnapshotDiffInnerCall.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallFrame.h"

WfsSnapshotDiffInnerCall::WfsSnapshotDiffInnerCall(std::shared_ptr<WfsHttpOptions> options)
    : WfsHttpBaseCall(std::move(options)),
      request(std::make_shared<WfsSnapshotDiffInnerRequest>()),
      response(std::make_shared<WfsSnapshotDiffInnerResponse>()) {
    initRequestWithOptions(request);
}

void WfsSnapshotDiffInnerCall::execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    WfsInnerCallFrame::Lines lines;
    lines.before = "snapshotDiff path ";
    lines.success = "Successfully snapshotDiff path ";
    lines.failure = "Failed to snapshotDiff path ";
    lines.suffix = " from snapshot " + WfsInnerCallFrame::shown(request->getFromSnapshot()) + " to " +
                   WfsInnerCallFrame::shown(request->getToSnapshot());
    auto path = request->getPath();
    WfsInnerCallFrame::run(*this, ctx, request, response, lines, &path, [&]() {
        request->setPath(path);
        request->prepareRequest();
    });
}
