#pragma once

#include "wfs-client-nextarch/core/meta/call/WfsAclInnerRequest.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"

// The request of setAcl: the path and the entries.
class WfsSetAclInnerRequest : public WfsAclInnerRequest {
public:
    WfsSetAclInnerRequest() : WfsAclInnerRequest(WfsConstant::REQUEST_TYPE_SET_ACL, true) {}
};
