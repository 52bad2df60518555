#pragma once

#include "wfs-client-nextarch/core/meta/call/WfsPathStatusRequest.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"

class WfsListXAttrsInnerRequest : public WfsPathStatusRequest {
public:
    WfsListXAttrsInnerRequest() : WfsPathStatusRequest(WfsConstant::REQUEST_TYPE_LIST_XATTRS, "src") {}
};
