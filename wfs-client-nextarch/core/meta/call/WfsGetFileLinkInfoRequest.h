#pragma once

#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"

// The request of getFileLinkInfo: the status of a path without following a final link.
class WfsGetFileLinkInfoRequest : public WfsHttpRequest {
public:
    WfsGetFileLinkInfoRequest();
    void prepareRequest();
};
