#pragma once

#include <memory>
#include <string>

#include "wfs-client-nextarch/core/meta/call/WfsCreateSnapshotInnerRequest.h"
#include "wfs-client-nextarch/core/meta/call/WfsInnerCallOf.h"
#include "wfs-client-nextarch/core/meta/response/WfsCreateSnapshotInnerResponse.h"

// makes a named snapshot of a directory (createSnapshot). The name is not examined here; the service decides.
class WfsCreateSnapshotInnerCall
    : public WfsInnerCallOf<WfsCreateSnapshotInnerRequest, WfsCreateSnapshotInnerResponse> {
public:
    using WfsInnerCallOf::WfsInnerCallOf;

    void setPath(const std::shared_ptr<std::string>& path) { request->setPath(path); }
    void setSnapshotName(const std::shared_ptr<std::string>& name) { request->setSnapshotName(name); }
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx);
};
