#pragma once

#include <memory>
#include <string>

#include "wfs-client-nextarch/core/meta/call/WfsDisAllowSnapshotInnerRequest.h"
#include "wfs-client-nextarch/core/meta/call/WfsInnerCallOf.h"
#include "wfs-client-nextarch/core/meta/response/WfsDisAllowSnapshotInnerResponse.h"

// Switches snapshots of a directory off (disallowSnapshot, an administrative RPC).
class WfsDisAllowSnapshotInnerCall
    : public WfsInnerCallOf<WfsDisAllowSnapshotInnerRequest, WfsDisAllowSnapshotInnerResponse> {
public:
    using WfsInnerCallOf::WfsInnerCallOf;

    void setPath(const std::shared_ptr<std::string>& path) { request->setPath(path); }
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) { runPath(ctx, linesOf("disallowSnapshot path: ")); }
};
