/*
 * Binds the shared path-status request to the getAclStatus type, passing "src" along with it.
 */
#pragma once

#include "wfs-client-nextarch/core/meta/call/WfsPathStatusRequest.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"

class WfsGetAclStatusInnerRequest : public WfsPathStatusRequest {
public:
    WfsGetAclStatusInnerRequest() : WfsPathStatusRequest(WfsConstant::REQUEST_TYPE_GET_ACL_STATUS, "src") {}
};
