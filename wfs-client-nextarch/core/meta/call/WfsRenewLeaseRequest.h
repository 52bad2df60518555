#pragma once

#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"

// The request of renewLease: the client name whose leases are renewed; no path.
class WfsRenewLeaseRequest : public WfsHttpRequest {
public:
    WfsRenewLeaseRequest();

    void prepareRequest();

private:
    StringPtr clientNameName;
};
