#pragma once

#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"

// The request of an RPC on one named snapshot of a directory: "path" (percent-encoded) and
// "snapshotName" (as given; left out when missing or empty, the service then decides).
class WfsSnapshotNameRequest : public WfsHttpRequest {
public:
    explicit WfsSnapshotNameRequest(const char* type);

    void prepareRequest();
    const StringPtr& getSnapshotName() const { return snapshotName; }
    void setSnapshotName(StringPtr v) { snapshotName = std::move(v); }

private:
    StringPtr pathName;
    StringPtr snapshotNameName;
    StringPtr snapshotName;
};
