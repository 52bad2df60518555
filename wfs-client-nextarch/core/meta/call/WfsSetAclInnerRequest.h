#pragma once

#include "wfs-client-nextarch/core/meta/call/WfsAclSpecInnerRequest.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"

// The request of setAcl: the path and the entries.
class WfsSetAclInnerRequest : public WfsAclSpecInnerRequest {
public:
    WfsSetAclInnerRequest() : WfsAclSpecInnerRequest(WfsConstant::REQUEST_TYPE_SET_ACL) {}
};
