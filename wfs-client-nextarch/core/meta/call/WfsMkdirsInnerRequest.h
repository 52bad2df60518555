#pragma once

#include <cstdint>

#include "wfs-client-nextarch/core/http/WfsRequestParameter.h"

// The request of mkdirs: the path, the permission as decimal text (left out when never set) and
// whether missing parents are made.
class WfsMkdirsInnerRequest : public WfsHttpRequest {
public:
    WfsMkdirsInnerRequest();

    bool isCreateParent() const { return getCreateParent(); }

    WFS_REQUEST_PATH("path");
    WFS_REQUEST_PARAMETER(StringPtr, getPermission, setPermission, "permission", std::make_shared<std::string>());
    WFS_REQUEST_PARAMETER(bool, getCreateParent, setCreateParent, "createParent", false);
};
