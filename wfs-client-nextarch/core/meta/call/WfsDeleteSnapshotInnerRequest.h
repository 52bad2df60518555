#pragma once

#include "wfs-client-nextarch/core/meta/call/WfsSnapshotNameRequest.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"

class WfsDeleteSnapshotInnerRequest : public WfsSnapshotNameRequest {
public:
    WfsDeleteSnapshotInnerRequest() : WfsSnapshotNameRequest(WfsConstant::REQUEST_TYPE_DEL_SNAP) {}
};
