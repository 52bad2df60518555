#pragma once

#include "wfs-client-nextarch/core/meta/call/WfsPathStatusRequest.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"

// The request of getFileInfoExt: the path.
class WfsGetFileInfoExtRequest : public WfsPathStatusRequest {
public:
    WfsGetFileInfoExtRequest() : WfsPathStatusRequest(WfsConstant::REQUEST_TYPE_GET_FILE_INFO_EXT) {}
};
