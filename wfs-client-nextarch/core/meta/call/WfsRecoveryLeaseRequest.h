#pragma once

#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"

// The request of recoveryLease: the path whose lease is recovered and the client name.
class WfsRecoveryLeaseRequest : public WfsHttpRequest {
public:
    WfsRecoveryLeaseRequest();

    void prepareRequest();

private:
    StringPtr pathName;
    StringPtr clientNameName;
};
