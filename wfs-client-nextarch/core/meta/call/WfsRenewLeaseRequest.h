#pragma once

#include "wfs-client-nextarch/core/http/WfsRequestParameter.h"

// The request of renewLease: the client name whose leases are renewed; no path.
class WfsRenewLeaseRequest : public WfsHttpRequest {
public:
    WfsRenewLeaseRequest();

    WFS_REQUEST_CLIENT_NAME();
};
