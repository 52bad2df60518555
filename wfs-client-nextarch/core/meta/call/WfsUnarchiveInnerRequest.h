#pragma once

#include <cstdint>

#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"

// The request of unarchive: the path and the storage-policy id its data goes to (65, standard,
// unless set).
class WfsUnarchiveInnerRequest : public WfsHttpRequest {
public:
    WfsUnarchiveInnerRequest();

    void prepareRequest();
    int8_t getStoragePolicy() const { return storagePolicy; }
    void setStoragePolicy(int8_t v) { storagePolicy = v; }

private:
    StringPtr pathName;
    StringPtr storagePolicyName;
    int8_t storagePolicy = 65;
};
