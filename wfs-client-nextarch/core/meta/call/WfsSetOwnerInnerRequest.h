#pragma once

#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"

// The request of setOwner: the path and the new owner and group; an empty or missing one is left
// out.
class WfsSetOwnerInnerRequest : public WfsHttpRequest {
public:
    WfsSetOwnerInnerRequest();

    void prepareRequest();
    const StringPtr& getUser() const { return user; }
    void setUser(StringPtr v) { user = std::move(v); }
    const StringPtr& getGroup() const { return group; }
    void setGroup(StringPtr v) { group = std::move(v); }

private:
    StringPtr pathName;
    StringPtr userName;
    StringPtr groupName;
    StringPtr user;
    StringPtr group;
};
