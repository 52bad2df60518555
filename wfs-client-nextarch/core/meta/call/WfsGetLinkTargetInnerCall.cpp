#include "wfs-client-nextarch/core/meta/call/WfsGetLinkTargetInnerCall.h"

void WfsGetLinkTargetInnerCall::execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    WfsInnerCallFrame::Lines lines;
    lines.before = "GetLinkTarget for ";
    lines.success = "Successfully GetLinkTarget ";
    lines.failure = "Failed to NS META GetLinkTarget for ";
    lines.suffix = " clientName " + WfsInnerCallFrame::shown(request->getClientName());
    runPath(ctx, lines);
}
