#pragma once

#include <cstdint>

#include "wfs-client-nextarch/core/http/WfsRequestParameter.h"

// The request of restore: the path and for how many days its archived data stays restored (1
// unless set).
class WfsRestoreInnerRequest : public WfsHttpRequest {
public:
    WfsRestoreInnerRequest();

    WFS_REQUEST_PATH("path");
    WFS_REQUEST_PARAMETER(int32_t, getDays, setDays, "days", 1);
};
