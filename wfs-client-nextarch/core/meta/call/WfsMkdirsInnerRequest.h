#pragma once

#include <cstdint>

#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"

// The request of mkdirs: the path, the permission as decimal text (left out when never set) and
// whether missing parents are made.
class WfsMkdirsInnerRequest : public WfsHttpRequest {
public:
    WfsMkdirsInnerRequest();

    void prepareRequest();
    const StringPtr& getPermission() const { return permission; }
    void setPermission(StringPtr v) { permission = std::move(v); }
    bool isCreateParent() const { return createParent; }
    void setCreateParent(bool v) { createParent = v; }

private:
    StringPtr pathName;
    StringPtr permissionName;
    StringPtr createParentName;
    StringPtr permission = std::make_shared<std::string>();
    bool createParent = false;
};
