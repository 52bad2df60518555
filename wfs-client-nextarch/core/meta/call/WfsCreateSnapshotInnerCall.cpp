#include "wfs-client-nextarch/core/meta/call/WfsCreateSnapshotInnerCall.h"

void WfsCreateSnapshotInnerCall::execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    runPath(ctx,
            linesOf("createSnapshot name: " + WfsInnerCallFrame::shown(request->getSnapshotName()) + " at the path: "));
}
