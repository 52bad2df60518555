#pragma once

#include "wfs-client-nextarch/core/meta/call/WfsPathStatusRequest.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"

// The request of getFileInfo: the path.
class WfsGetFileInfoRequest : public WfsPathStatusRequest {
public:
    WfsGetFileInfoRequest() : WfsPathStatusRequest(WfsConstant::REQUEST_TYPE_GET_FILE_INFO) {}
};
