#pragma once

#include <cstdint>

#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"

// The request of archive: the path and the storage-policy id to move it to ("storagePolicy",
// always sent; 67, the archive policy, unless set).
class WfsArchiveInnerRequest : public WfsHttpRequest {
public:
    WfsArchiveInnerRequest();

    void prepareRequest();
    int8_t getStoragePolicy() const { return static_cast<int8_t>(storagePolicy); }
    void setStoragePolicy(int8_t v) { storagePolicy = v; }

private:
    StringPtr pathName;
    StringPtr storagePolicyName;
    int32_t storagePolicy = 67;
};
