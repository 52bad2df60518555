#pragma once

#include <cstdint>

#include "wfs-client-nextarch/core/http/WfsRequestParameter.h"

// The request of appendFile: the path, the writer's client name and the append flag (-1 when never
// set).
class WfsAppendFileRequest : public WfsHttpRequest {
public:
    WfsAppendFileRequest();

    WFS_REQUEST_PATH("path");
    WFS_REQUEST_CLIENT_NAME();
    WFS_REQUEST_PARAMETER(int32_t, getFlag, setFlag, "flag", -1);
};
