#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wfs-client-nextarch/core/meta/call/WfsGetLocalStoragePolicyInnerRequest.h"
#include "wfs-client-nextarch/core/meta/call/WfsInnerCallOf.h"
#include "wfs-client-nextarch/core/meta/response/WfsGetLocalStoragePolicyInnerResponse.h"

// The storage policy set on a path itself (getLocalStoragePolicy). Its request type is
// "unknown" to the frame, so the time-out stays the one the options carry.
class WfsGetLocalStoragePolicyInnerCall
    : public WfsInnerCallOf<WfsGetLocalStoragePolicyInnerRequest, WfsGetLocalStoragePolicyInnerResponse> {
public:
    using WfsInnerCallOf::WfsInnerCallOf;

    void setPath(const std::shared_ptr<std::string>& path) { request->setPath(path); }
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) { runPath(ctx, linesOf("getLocalStoragePolicy path ")); }
    int8_t getLocalStoragePolicy() const { return response->getLocalStoragePolicy(); }
};
