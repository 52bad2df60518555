#pragma once

#include <memory>
#include <string>

#include "wfs-client-nextarch/core/meta/call/WfsAllowSnapshotInnerRequest.h"
#include "wfs-client-nextarch/core/meta/call/WfsInnerCallOf.h"
#include "wfs-client-nextarch/core/meta/response/WfsAllowSnapshotInnerResponse.h"

// Switches snapshots of a directory on (allowSnapshot, an administrative RPC).
class WfsAllowSnapshotInnerCall : public WfsInnerCallOf<WfsAllowSnapshotInnerRequest, WfsAllowSnapshotInnerResponse> {
public:
    using WfsInnerCallOf::WfsInnerCallOf;

    void setPath(const std::shared_ptr<std::string>& path) { request->setPath(path); }
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) { runPath(ctx, linesOf("allowSnapshot path: ")); }
};
