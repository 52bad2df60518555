#pragma once

#include <cstdint>

#include "wfs-client-nextarch/core/http/WfsRequestParameter.h"

// The request of archive: the path and the storage-policy id to move it to ("storagePolicy",
// always sent; 67, the archive policy, unless set).
class WfsArchiveInnerRequest : public WfsHttpRequest {
public:
    WfsArchiveInnerRequest();

    WFS_REQUEST_PATH("path");
    WFS_REQUEST_PARAMETER(int8_t, getStoragePolicy, setStoragePolicy, "storagePolicy", 67);
};
