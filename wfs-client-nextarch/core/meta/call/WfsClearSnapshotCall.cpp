/*
 * Implements the clear-snapshot request, its answer and the call that joins them. execute() copies
 * the path out of the request, passes its address to the shared call frame and writes it back just
 * before the request is built.
 */
#include "wfs-client-nextarch/core/meta/call/WfsClearSnapshotCall.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallConstant.h"
#include "wfs-client-nextarch/core/meta/call/WfsInnerCallFrame.h"

WfsClearSnapshotRequest::WfsClearSnapshotRequest() {
    addQueryParam(NS_ADMIN, std::make_shared<std::string>());
    bodyType = std::make_shared<std::string>("clearSnapshot");
}

// Gives a new status object copied from OK() and reads nothing from the body.
std::shared_ptr<WfsStatus> WfsClearSnapshotResponse::parseXml() {
    return std::make_shared<WfsStatus>(*WfsStatus::OK());
}

WfsClearSnapshotCall::WfsClearSnapshotCall(std::shared_ptr<WfsHttpOptions> options)
    : WfsHttpBaseCall(std::move(options)),
      request(std::make_shared<WfsClearSnapshotRequest>()),
      response(std::make_shared<WfsClearSnapshotResponse>()) {
    initRequestWithOptions(request);
}

void WfsClearSnapshotCall::execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    WfsInnerCallFrame::Lines lines;
    lines.success = "Successfully WfsClearSnapshotCall ";
    lines.failure = "Failed to WfsClearSnapshotCall ";
    lines.parseWarning = "";
    lines.checkAfterPrepare = true;
    auto path = request->getClearPath();
    // The path is set before prepareRequest(), because the body has to be built from the value run
    // leaves in the local.
    WfsInnerCallFrame::run(*this, ctx, request, response, lines, &path, [&]() {
        request->setClearPath(path);
        request->prepareRequest();
    });
}
