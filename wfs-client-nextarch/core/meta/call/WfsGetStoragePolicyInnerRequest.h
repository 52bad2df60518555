#pragma once

#include "wfs-client-nextarch/core/meta/call/WfsPathStatusRequest.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"

class WfsGetStoragePolicyInnerRequest : public WfsPathStatusRequest {
public:
    WfsGetStoragePolicyInnerRequest() : WfsPathStatusRequest(WfsConstant::REQUEST_TYPE_GET_STORAGE_POLICY) {}
};
