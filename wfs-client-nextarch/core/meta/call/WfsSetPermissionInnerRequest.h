#pragma once

#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"

// The request of setPermission: the path and the mode as decimal text (left out when never set).
class WfsSetPermissionInnerRequest : public WfsHttpRequest {
public:
    WfsSetPermissionInnerRequest();

    void prepareRequest();
    const StringPtr& getPermission() const { return permission; }
    void setPermission(StringPtr v) { permission = std::move(v); }

private:
    StringPtr pathName;
    StringPtr permissionName;
    StringPtr permission;
};
