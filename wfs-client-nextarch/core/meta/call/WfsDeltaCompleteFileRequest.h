#pragma once

#include "wfs-client-nextarch/core/meta/call/WfsDeltaBlocksRequest.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"

class WfsDeltaCompleteFileRequest : public WfsDeltaBlocksRequest {
public:
    WfsDeltaCompleteFileRequest() : WfsDeltaBlocksRequest(WfsConstant::REQUEST_TYPE_COMPLETE_DELTA_FILE) {}
};
