#pragma once

#include <cstdint>

#include "wfs-client-nextarch/core/http/WfsRequestParameter.h"

// The request of truncateFile: the path, the new length and the client name. The length starts at
// -1, not set: a call never cuts a file to a length nobody gave.
class WfsTruncateFileRequest : public WfsHttpRequest {
public:
    WfsTruncateFileRequest();

    WFS_REQUEST_PATH("path");
    WFS_REQUEST_PARAMETER(int64_t, getSize, setSize, "size", -1);
    WFS_REQUEST_CLIENT_NAME();
};
