#pragma once

#include "wfs-client-nextarch/core/meta/call/WfsLockRangeRequest.h"

// The request of getLock.
class WfsGetLockInnerRequest : public WfsLockRangeRequest {
public:
    WfsGetLockInnerRequest();
};
