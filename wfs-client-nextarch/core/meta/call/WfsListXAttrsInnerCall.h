#pragma once

#include <memory>
#include <string>

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallOf.h"
#include "wfs-client-nextarch/core/meta/call/WfsListXAttrsInnerRequest.h"
#include "wfs-client-nextarch/core/meta/response/WfsListXAttrsInnerResponse.h"

// Every extended attribute of a path (listXAttrs).
class WfsListXAttrsInnerCall : public WfsInnerCallOf<WfsListXAttrsInnerRequest, WfsListXAttrsInnerResponse> {
public:
    using WfsInnerCallOf::WfsInnerCallOf;

    void setPath(const std::shared_ptr<std::string>& path) { request->setPath(path); }
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) { runPath(ctx, linesOf("list WdoXAttrs path ")); }
    std::shared_ptr<WfsXAttrListResponse::XAttrList> getResult() const { return response->getResult(); }
};
