#pragma once

#include <memory>
#include <string>

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallOf.h"
#include "wfs-client-nextarch/core/meta/call/WfsIsFileClosedInnerRequest.h"
#include "wfs-client-nextarch/core/meta/response/WfsIsFileClosedInnerResponse.h"

// Whether the file at a path is closed (isFileClosed).
class WfsIsFileClosedInnerCall : public WfsInnerCallOf<WfsIsFileClosedInnerRequest, WfsIsFileClosedInnerResponse> {
public:
    using WfsInnerCallOf::WfsInnerCallOf;

    void setPath(const std::shared_ptr<std::string>& path) { request->setPath(path); }
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) { runPath(ctx, linesOf("isFileClosed ")); }
    bool getResult() const { return response->getResult(); }
};
