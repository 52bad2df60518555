#pragma once

#include "wfs-client-nextarch/core/meta/call/WfsPathStatusRequest.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"

// The request of getMigFileInfo: the path whose migration info is read.
class WfsGetMigFileInfoRequest : public WfsPathStatusRequest {
public:
    WfsGetMigFileInfoRequest() : WfsPathStatusRequest(WfsConstant::REQUEST_TYPE_GET_MIG_FILE_INFO) {}
};
