#pragma once

#include "wfs-client-nextarch/core/meta/call/WfsPathStatusRequest.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"

// The request of getFileLinkInfo: the path; a final symbolic link is described, not followed.
class WfsGetFileLinkInfoRequest : public WfsPathStatusRequest {
public:
    WfsGetFileLinkInfoRequest() : WfsPathStatusRequest(WfsConstant::REQUEST_TYPE_GET_FILE_LINK_INFO) {}
};
