#pragma once

#include <cstdint>

#include "wfs-client-nextarch/core/http/WfsRequestParameter.h"

// The request of setTimes: the path, the access and the modification time (-1 leaves a time as it
// is).
class WfsSetTimesInnerRequest : public WfsHttpRequest {
public:
    WfsSetTimesInnerRequest();

    WFS_REQUEST_PATH("path");
    WFS_REQUEST_PARAMETER(int64_t, getAtime, setAtime, "atime", -1);
    WFS_REQUEST_PARAMETER(int64_t, getMtime, setMtime, "mtime", -1);
};
