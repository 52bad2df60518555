#pragma once

#include <cstdint>

#include "wfs-client-nextarch/core/http/WfsRequestParameter.h"

// The request of getBlockLocations: the path and the byte range (offset and length, sent as
// given; the service judges the range).
class WfsGetBlockLocationsRequest : public WfsHttpRequest {
public:
    WfsGetBlockLocationsRequest();

    WFS_REQUEST_PATH("path");
    WFS_REQUEST_PARAMETER(int64_t, getOffset, setOffset, "offset", 0);
    WFS_REQUEST_PARAMETER(int64_t, getLength, setLength, "length", 0);
};
