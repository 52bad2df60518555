#pragma once

#include <memory>
#include <string>

#include "wfs-client-nextarch/core/http/WfsHttpBaseCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsRenewLeaseRequest.h"
#include "wfs-client-nextarch/core/meta/response/WfsRenewLeaseResponse.h"

class WfsStoreHandleCtx;

// Renews the leases the service holds under one client name (renewLease); the lease
// renewer's call. While the handle's store has no open output stream nothing is sent and
// the result is false, which tells the renewer that the file system has nothing to keep.
class WfsRenewLeaseCall : public WfsHttpBaseCall {
public:
    explicit WfsRenewLeaseCall(std::shared_ptr<WfsHttpOptions> options);

    void setClientName(const std::shared_ptr<std::string>& name) { request->setClientName(name); }
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx);
    const std::shared_ptr<WfsRenewLeaseResponse>& getResponse() const { return response; }

private:
    std::shared_ptr<WfsRenewLeaseRequest> request;
    std::shared_ptr<WfsRenewLeaseResponse> response;
};
