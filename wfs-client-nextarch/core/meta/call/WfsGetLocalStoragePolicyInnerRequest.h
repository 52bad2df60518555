#pragma once

#include <memory>
#include <string>

#include "wfs-client-nextarch/core/meta/call/WfsPathStatusRequest.h"

// The request of getLocalStoragePolicy. The body names the RPC; the request's own type
// stays "unknown", so the request-type header says "unknown" and no per-type time-out
// applies.
class WfsGetLocalStoragePolicyInnerRequest : public WfsPathStatusRequest {
public:
    WfsGetLocalStoragePolicyInnerRequest() : WfsPathStatusRequest("getLocalStoragePolicy") {
        requestType = std::make_shared<std::string>("unknown");
    }
};
