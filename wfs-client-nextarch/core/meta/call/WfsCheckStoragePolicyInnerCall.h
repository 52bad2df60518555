#pragma once

#include <memory>
#include <string>

#include "wfs-client-nextarch/core/meta/call/WfsCheckStoragePolicyInnerRequest.h"
#include "wfs-client-nextarch/core/meta/call/WfsInnerCallOf.h"
#include "wfs-client-nextarch/core/meta/response/WfsCheckStoragePolicyInnerResponse.h"

// Asks the service to check the storage policy of a path (checkStoragePolicy); its message
// is the answer.
class WfsCheckStoragePolicyInnerCall
    : public WfsInnerCallOf<WfsCheckStoragePolicyInnerRequest, WfsCheckStoragePolicyInnerResponse> {
public:
    using WfsInnerCallOf::WfsInnerCallOf;

    void setPath(const std::shared_ptr<std::string>& path) { request->setPath(path); }
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) { runPath(ctx, linesOf("checkStoragePolicy path ")); }
    std::shared_ptr<std::string> getMessage() const { return response->getMessage(); }
};
