#pragma once

#include "wfs-client-nextarch/core/http/WfsRequestParameter.h"

// The request of renameSnapshot: the directory's path and the old and new snapshot names (plain
// text; a missing name is left out).
class WfsRenameSnapshotInnerRequest : public WfsHttpRequest {
public:
    WfsRenameSnapshotInnerRequest();

    WFS_REQUEST_PATH("path");
    WFS_REQUEST_PARAMETER(StringPtr, getSrcSnapshotName, setSrcSnapshotName, "srcSnapshotName");
    WFS_REQUEST_PARAMETER(StringPtr, getDstSnapshotName, setDstSnapshotName, "dstSnapshotName");
};
