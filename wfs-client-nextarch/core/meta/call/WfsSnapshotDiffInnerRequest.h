#pragma once

#include "wfs-client-nextarch/core/http/WfsRequestParameter.h"

// The request of snapshotDiff: the directory's path and the two snapshot names (plain text; a
// missing name is left out).
class WfsSnapshotDiffInnerRequest : public WfsHttpRequest {
public:
    WfsSnapshotDiffInnerRequest();

    WFS_REQUEST_PATH("path");
    WFS_REQUEST_PARAMETER(StringPtr, getFromSnapshot, setFromSnapshot, "fromSnapshot");
    WFS_REQUEST_PARAMETER(StringPtr, getToSnapshot, setToSnapshot, "toSnapshot");
};
