#pragma once

#include <cstdint>

#include "wfs-client-nextarch/core/http/WfsRequestParameter.h"

// The request of fallocate: "path" (percent-encoded), "offset", "length", "clientName"
// (left out when empty) and "flag", the Linux fallocate mode bits.
class WfsFallocateInnerRequest : public WfsHttpRequest {
public:
    WfsFallocateInnerRequest();

    WFS_REQUEST_PATH("path");
    WFS_REQUEST_PARAMETER(int64_t, getOffset, setOffset, "offset", 0);
    WFS_REQUEST_PARAMETER(int64_t, getLength, setLength, "length", 0);
    WFS_REQUEST_CLIENT_NAME();
    WFS_REQUEST_PARAMETER(int32_t, getFlag, setFlag, "flag", 0);
};
