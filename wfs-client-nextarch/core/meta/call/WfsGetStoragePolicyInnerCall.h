#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wfs-client-nextarch/core/meta/call/WfsGetStoragePolicyInnerRequest.h"
#include "wfs-client-nextarch/core/meta/call/WfsInnerCallOf.h"
#include "wfs-client-nextarch/core/meta/response/WfsGetStoragePolicyInnerResponse.h"

// The storage policy in effect for a path (getStoragePolicy).
class WfsGetStoragePolicyInnerCall
    : public WfsInnerCallOf<WfsGetStoragePolicyInnerRequest, WfsGetStoragePolicyInnerResponse> {
public:
    using WfsInnerCallOf::WfsInnerCallOf;

    void setPath(const std::shared_ptr<std::string>& path) { request->setPath(path); }
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) { runPath(ctx, linesOf("getStoragePolicy path ")); }
    int8_t getStoragePolicy() const { return response->getStoragePolicy(); }
};
