#pragma once

#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"

// The request of an ACL change: the path as "src".
class WfsRemoveDefaultAclInnerRequest : public WfsHttpRequest {
public:
    WfsRemoveDefaultAclInnerRequest();

    void prepareRequest();

private:
    StringPtr srcName;
};
