#pragma once

#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"

// The request of snapshotDiff: the directory's path and the two snapshot names (plain text; a
// missing name is left out).
class WfsSnapshotDiffInnerRequest : public WfsHttpRequest {
public:
    WfsSnapshotDiffInnerRequest();

    void prepareRequest();
    const StringPtr& getFromSnapshot() const { return fromSnapshot; }
    void setFromSnapshot(StringPtr v) { fromSnapshot = std::move(v); }
    const StringPtr& getToSnapshot() const { return toSnapshot; }
    void setToSnapshot(StringPtr v) { toSnapshot = std::move(v); }

private:
    StringPtr pathName;
    StringPtr fromSnapshotName;
    StringPtr toSnapshotName;
    StringPtr fromSnapshot;
    StringPtr toSnapshot;
};
