#pragma once

#include "wfs-client-nextarch/core/meta/call/WfsRootPolicyInnerRequest.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"

// The request of setRootPolicy: the URL of a file-system root.
class WfsSetRootPolicyInnerRequest : public WfsRootPolicyInnerRequest {
public:
    WfsSetRootPolicyInnerRequest() : WfsRootPolicyInnerRequest(WfsConstant::REQUEST_TYPE_SET_ROOT_POLICY) {}
};
