#pragma once

#include <cstdint>

#include "wfs-client-nextarch/core/http/WfsRequestParameter.h"

// The request of unarchive: the path and the storage-policy id its data goes to (65, standard,
// unless set).
class WfsUnarchiveInnerRequest : public WfsHttpRequest {
public:
    WfsUnarchiveInnerRequest();

    WFS_REQUEST_PATH("path");
    WFS_REQUEST_PARAMETER(int8_t, getStoragePolicy, setStoragePolicy, "storagePolicy", 65);
};
