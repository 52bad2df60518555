#pragma once

#include "wfs-client-nextarch/core/meta/call/WfsPathStatusRequest.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"

// The request to allow snapshots of a directory: the directory, on the administrative sub-resource.
class WfsAllowSnapshotInnerRequest : public WfsPathStatusRequest {
public:
    WfsAllowSnapshotInnerRequest() : WfsPathStatusRequest(WfsConstant::REQUEST_TYPE_ALLOW_SNAP, "path", true) {}
};
