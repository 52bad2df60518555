#pragma once

#include "wfs-client-nextarch/core/http/WfsRequestParameter.h"

// The request of setPermission: the path and the mode as decimal text (left out when never set).
class WfsSetPermissionInnerRequest : public WfsHttpRequest {
public:
    WfsSetPermissionInnerRequest();

    WFS_REQUEST_PATH("path");
    WFS_REQUEST_PARAMETER(StringPtr, getPermission, setPermission, "permission");
};
