#pragma once

#include <memory>
#include <string>

#include "wfs-client-nextarch/core/meta/call/WfsGetLinkTargetInnerRequest.h"
#include "wfs-client-nextarch/core/meta/call/WfsInnerCallOf.h"
#include "wfs-client-nextarch/core/meta/response/WfsGetLinkTargetInnerResponse.h"

// The target a symbolic link points to (getLinkTarget).
class WfsGetLinkTargetInnerCall : public WfsInnerCallOf<WfsGetLinkTargetInnerRequest, WfsGetLinkTargetInnerResponse> {
public:
    using WfsInnerCallOf::WfsInnerCallOf;

    void setPath(const std::shared_ptr<std::string>& path) { request->setPath(path); }
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx);
};
