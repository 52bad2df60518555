#pragma once

#include <cstdint>

#include "wfs-client-nextarch/core/http/WfsRequestParameter.h"

// The body shared by getLock and setLock: "path" (percent-encoded), the byte range ("offset",
// "length"), the holder ("pid", "owner" unsigned), the lock "type" (0 unless set, widened
// with its sign) and, last, "clientName" (left out when empty); all passed through as given.
class WfsLockRangeRequest : public WfsHttpRequest {
protected:
    explicit WfsLockRangeRequest(const char* type);

    WFS_REQUEST_PATH("path");
    WFS_REQUEST_PARAMETER(int64_t, getOffset, setOffset, "offset", 0);
    WFS_REQUEST_PARAMETER(int64_t, getLength, setLength, "length", 0);
    WFS_REQUEST_PARAMETER(int64_t, getPid, setPid, "pid", 0);
    WFS_REQUEST_PARAMETER(uint64_t, getOwner, setOwner, "owner", 0);
    WFS_REQUEST_PARAMETER_AS(WfsParameterAs<int32_t>, int16_t, getType, setType, "type", 0);
    WFS_REQUEST_CLIENT_NAME();
};
