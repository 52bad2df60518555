#pragma once

#include <cstdint>

#include "wfs-client-nextarch/core/http/WfsRequestParameter.h"

// The request of fsyncFile: the path, the file id, the writer's client name and the byte count of
// the file's last block (-1 when never set).
class WfsFsyncFileRequest : public WfsHttpRequest {
public:
    WfsFsyncFileRequest();

    WFS_REQUEST_PATH("path");
    WFS_REQUEST_PARAMETER(int64_t, getFileId, setFileId, "fileId", 0);
    WFS_REQUEST_CLIENT_NAME();
    WFS_REQUEST_PARAMETER(int64_t, getLastBlockLength, setLastBlockLength, "lastBlockLength", -1);
};
