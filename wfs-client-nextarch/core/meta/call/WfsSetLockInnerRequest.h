#pragma once

#include "wfs-client-nextarch/core/meta/call/WfsLockRangeRequest.h"

// The request of setLock.
class WfsSetLockInnerRequest : public WfsLockRangeRequest {
public:
    WfsSetLockInnerRequest();
};
