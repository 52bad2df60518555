#pragma once

#include "wfs-client-nextarch/core/meta/call/WfsDeltaBlocksRequest.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"

class WfsDeltaAddBlockRequest : public WfsDeltaBlocksRequest {
public:
    WfsDeltaAddBlockRequest() : WfsDeltaBlocksRequest(WfsConstant::REQUEST_TYPE_ADD_DELTA_BLOCK) {}
};
