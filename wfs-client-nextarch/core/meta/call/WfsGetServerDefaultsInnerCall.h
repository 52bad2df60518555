#pragma once

#include <memory>

#include "wfs-client-nextarch/core/meta/call/WfsGetServerDefaultsInnerRequest.h"
#include "wfs-client-nextarch/core/meta/call/WfsInnerCallOf.h"
#include "wfs-client-nextarch/core/meta/response/WfsGetServerDefaultsInnerResponse.h"

// The service's server defaults (getServerDefaults); the RPC has no path.
class WfsGetServerDefaultsInnerCall
    : public WfsInnerCallOf<WfsGetServerDefaultsInnerRequest, WfsGetServerDefaultsInnerResponse> {
public:
    using WfsInnerCallOf::WfsInnerCallOf;

    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) { runWithoutPath(ctx, linesOf("getServerDefaults")); }
    std::shared_ptr<WdoServerDefaults> getServerDefaults() const { return response->getServerDefaults(); }
};
