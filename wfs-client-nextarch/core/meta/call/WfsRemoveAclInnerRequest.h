#pragma once

#include "wfs-client-nextarch/core/meta/call/WfsAclInnerRequest.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"

// The request of removeAcl: the path.
class WfsRemoveAclInnerRequest : public WfsAclInnerRequest {
public:
    WfsRemoveAclInnerRequest() : WfsAclInnerRequest(WfsConstant::REQUEST_TYPE_DEL_ACL) {}
};
