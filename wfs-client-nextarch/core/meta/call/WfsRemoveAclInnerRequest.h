#pragma once

#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"

// The request of an ACL change: the path as "src".
class WfsRemoveAclInnerRequest : public WfsHttpRequest {
public:
    WfsRemoveAclInnerRequest();

    void prepareRequest();

private:
    StringPtr srcName;
};
