#pragma once

#include "wfs-client-nextarch/core/meta/call/WfsRootPolicyInnerRequest.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"

// The request of unsetRootPolicy: the URL of a file-system root.
class WfsUnsetRootPolicyInnerRequest : public WfsRootPolicyInnerRequest {
public:
    WfsUnsetRootPolicyInnerRequest() : WfsRootPolicyInnerRequest(WfsConstant::REQUEST_TYPE_UNSET_ROOT_POLICY) {}
};
