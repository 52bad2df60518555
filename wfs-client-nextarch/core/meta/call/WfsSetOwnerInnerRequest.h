#pragma once

#include "wfs-client-nextarch/core/http/WfsRequestParameter.h"

// The request of setOwner: the path and the new owner and group; an empty or missing one is left
// out.
class WfsSetOwnerInnerRequest : public WfsHttpRequest {
public:
    WfsSetOwnerInnerRequest();

    WFS_REQUEST_PATH("path");
    WFS_REQUEST_PARAMETER(StringPtr, getUser, setUser, "user");
    WFS_REQUEST_PARAMETER(StringPtr, getGroup, setGroup, "group");
};
