#pragma once

#include "wfs-client-nextarch/core/http/WfsRequestParameter.h"

// The request of createSymlink: "target" and "link" (percent-encoded, left out when
// empty), "permission" (decimal text as set; left out when not set) and "createParent"
// (always).
class WfsCreateSymlinkInnerRequest : public WfsHttpRequest {
public:
    WfsCreateSymlinkInnerRequest();

    bool isCreateParent() const { return getCreateParent(); }

    WFS_REQUEST_PATH_PARAMETER(getTarget, setTarget, "target");
    WFS_REQUEST_PATH_PARAMETER(getLink, setLink, "link");
    WFS_REQUEST_PARAMETER(StringPtr, getPermission, setPermission, "permission", std::make_shared<std::string>());
    WFS_REQUEST_PARAMETER(bool, getCreateParent, setCreateParent, "createParent", false);
};
