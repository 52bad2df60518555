#pragma once

#include "wfs-client-nextarch/core/meta/call/WfsPathStatusRequest.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"

class WfsIsFileClosedInnerRequest : public WfsPathStatusRequest {
public:
    WfsIsFileClosedInnerRequest() : WfsPathStatusRequest(WfsConstant::REQUEST_TYPE_IS_FILE_CLOSED) {}
};
