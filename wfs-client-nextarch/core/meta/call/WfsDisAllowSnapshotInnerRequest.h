#pragma once

#include "wfs-client-nextarch/core/meta/call/WfsPathStatusRequest.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"

// The request to stop snapshots of a directory: the directory, on the administrative sub-resource.
class WfsDisAllowSnapshotInnerRequest : public WfsPathStatusRequest {
public:
    WfsDisAllowSnapshotInnerRequest() : WfsPathStatusRequest(WfsConstant::REQUEST_TYPE_DISALLOW_SNAP, "path", true) {}
};
