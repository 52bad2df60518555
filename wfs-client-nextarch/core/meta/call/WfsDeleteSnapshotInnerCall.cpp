#include "wfs-client-nextarch/core/meta/call/WfsDeleteSnapshotInnerCall.h"

void WfsDeleteSnapshotInnerCall::execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    runPath(ctx,
            linesOf("deleteSnapshot name: " + WfsInnerCallFrame::shown(request->getSnapshotName()) + " at the path: "));
}
