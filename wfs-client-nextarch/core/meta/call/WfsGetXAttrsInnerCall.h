#pragma once

#include <memory>
#include <string>

#include "wfs-client-nextarch/core/meta/call/WfsGetXAttrsInnerRequest.h"
#include "wfs-client-nextarch/core/meta/call/WfsInnerCallOf.h"
#include "wfs-client-nextarch/core/meta/response/WfsGetXAttrsInnerResponse.h"

// The named extended attributes of a path (getXAttrs).
class WfsGetXAttrsInnerCall : public WfsInnerCallOf<WfsGetXAttrsInnerRequest, WfsGetXAttrsInnerResponse> {
public:
    using WfsInnerCallOf::WfsInnerCallOf;

    void setPath(const std::shared_ptr<std::string>& path) { request->setPath(path); }
    void setXAttrs(std::shared_ptr<WfsGetXAttrsInnerRequest::XAttrList> xAttrs) {
        request->setXAttrs(std::move(xAttrs));
    }
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) { runPath(ctx, linesOf("get WfsXAttr path ")); }
    std::shared_ptr<WfsXAttrListResponse::XAttrList> getResult() const { return response->getResult(); }
};
