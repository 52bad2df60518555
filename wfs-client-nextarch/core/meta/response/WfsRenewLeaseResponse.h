#pragma once

#include <memory>

#include "wfs-client-nextarch/core/meta/response/WfsStatusOnlyResponse.h"

// The answer of renewLease. The body is not read: the result is set by the call, true once
// the service renewed the leases, false otherwise (no open output stream, or a failure).
class WfsRenewLeaseResponse : public WfsStatusOnlyResponse {
public:
    bool getResult() const { return result; }
    void setResult(bool v) { result = v; }

private:
    bool result = false;
};
