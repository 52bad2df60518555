#pragma once

#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"

// The request of createSymlink: "target" and "link" (percent-encoded, left out when
// empty), "permission" (decimal text as set; left out when not set) and "createParent"
// (always).
class WfsCreateSymlinkInnerRequest : public WfsHttpRequest {
public:
    WfsCreateSymlinkInnerRequest();

    void prepareRequest();
    const StringPtr& getTarget() const { return target; }
    void setTarget(StringPtr v) { target = std::move(v); }
    const StringPtr& getLink() const { return link; }
    void setLink(StringPtr v) { link = std::move(v); }
    const StringPtr& getPermission() const { return permission; }
    void setPermission(StringPtr v) { permission = std::move(v); }
    bool isCreateParent() const { return createParent; }
    void setCreateParent(bool v) { createParent = v; }

private:
    StringPtr targetName;
    StringPtr linkName;
    StringPtr permissionName;
    StringPtr createParentName;
    StringPtr target;
    StringPtr link;
    StringPtr permission;
    bool createParent = false;
};
