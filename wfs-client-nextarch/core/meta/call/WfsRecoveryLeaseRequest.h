#pragma once

#include "wfs-client-nextarch/core/http/WfsRequestParameter.h"

// The request of recoveryLease: the path whose lease is recovered and the client name.
class WfsRecoveryLeaseRequest : public WfsHttpRequest {
public:
    WfsRecoveryLeaseRequest();

    WFS_REQUEST_PATH("path");
    WFS_REQUEST_CLIENT_NAME();
};
