#pragma once

#include <cstdint>

#include "wfs-client-nextarch/core/http/WfsRequestParameter.h"

// The request of createFile: the path, the writer's client name, block size, replication, whether
// missing parents are made, and the create flag and permission as decimal texts (left out when
// never set).
class WfsCreateFileRequest : public WfsHttpRequest {
public:
    WfsCreateFileRequest();

    WFS_REQUEST_PATH("path");
    WFS_REQUEST_CLIENT_NAME();
    WFS_REQUEST_PARAMETER(int64_t, getBlockSize, setBlockSize, "blockSize", 0);
    WFS_REQUEST_PARAMETER(int32_t, getReplication, setReplication, "replication", 0);
    WFS_REQUEST_PARAMETER(bool, getCreateParent, setCreateParent, "createParent", true);
    WFS_REQUEST_PARAMETER(StringPtr, getFlag, setFlag, "flag");
    WFS_REQUEST_PARAMETER(StringPtr, getPermission, setPermission, "permission");
};
