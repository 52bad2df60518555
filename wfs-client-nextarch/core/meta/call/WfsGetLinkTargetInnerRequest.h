#pragma once

#include "wfs-client-nextarch/core/meta/call/WfsPathStatusRequest.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"

class WfsGetLinkTargetInnerRequest : public WfsPathStatusRequest {
public:
    WfsGetLinkTargetInnerRequest() : WfsPathStatusRequest(WfsConstant::REQUEST_TYPE_GET_LINK_TARGET) {}
};
