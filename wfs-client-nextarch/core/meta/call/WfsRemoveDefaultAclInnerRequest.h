#pragma once

#include "wfs-client-nextarch/core/meta/call/WfsAclInnerRequest.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"

// The request of removeDefaultAcl: the path.
class WfsRemoveDefaultAclInnerRequest : public WfsAclInnerRequest {
public:
    WfsRemoveDefaultAclInnerRequest() : WfsAclInnerRequest(WfsConstant::REQUEST_TYPE_DEL_DEFAULT_ACL) {}
};
