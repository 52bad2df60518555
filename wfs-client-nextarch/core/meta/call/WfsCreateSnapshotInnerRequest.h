#pragma once

#include "wfs-client-nextarch/core/meta/call/WfsSnapshotNameRequest.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"

class WfsCreateSnapshotInnerRequest : public WfsSnapshotNameRequest {
public:
    WfsCreateSnapshotInnerRequest() : WfsSnapshotNameRequest(WfsConstant::REQUEST_TYPE_CREATE_SNAP) {}
};
