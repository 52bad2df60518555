#pragma once

#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"

// The request of renameSnapshot: the directory's path and the old and new snapshot names (plain
// text; a missing name is left out).
class WfsRenameSnapshotInnerRequest : public WfsHttpRequest {
public:
    WfsRenameSnapshotInnerRequest();

    void prepareRequest();
    const StringPtr& getSrcSnapshotName() const { return srcSnapshotName; }
    void setSrcSnapshotName(StringPtr v) { srcSnapshotName = std::move(v); }
    const StringPtr& getDstSnapshotName() const { return dstSnapshotName; }
    void setDstSnapshotName(StringPtr v) { dstSnapshotName = std::move(v); }

private:
    StringPtr pathName;
    StringPtr srcSnapshotNameName;
    StringPtr dstSnapshotNameName;
    StringPtr srcSnapshotName;
    StringPtr dstSnapshotName;
};
