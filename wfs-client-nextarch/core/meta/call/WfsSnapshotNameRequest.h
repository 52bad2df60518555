#pragma once

#include "wfs-client-nextarch/core/http/WfsRequestParameter.h"

// The request of an RPC on one named snapshot of a directory: "path" (percent-encoded) and
// "snapshotName" (as given; left out when missing or empty, the service then decides).
class WfsSnapshotNameRequest : public WfsHttpRequest {
public:
    explicit WfsSnapshotNameRequest(const char* type);

    WFS_REQUEST_PATH("path");
    WFS_REQUEST_PARAMETER(StringPtr, getSnapshotName, setSnapshotName, "snapshotName");
};
