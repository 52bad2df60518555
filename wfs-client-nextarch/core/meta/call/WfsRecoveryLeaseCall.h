#pragma once

#include <memory>
#include <string>

#include "wfs-client-nextarch/core/http/WfsHttpBaseCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsRecoveryLeaseRequest.h"
#include "wfs-client-nextarch/core/meta/response/WfsRecoveryLeaseResponse.h"

class WfsStoreHandleCtx;

// Recovers the lease of one file (recoveryLease).
class WfsRecoveryLeaseCall : public WfsHttpBaseCall {
public:
    explicit WfsRecoveryLeaseCall(std::shared_ptr<WfsHttpOptions> options);

    void setPath(const std::shared_ptr<std::string>& path) { request->setPath(path); }
    void setClientName(const std::shared_ptr<std::string>& name) { request->setClientName(name); }
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx);
    const std::shared_ptr<WfsRecoveryLeaseRequest>& getRequest() const { return request; }
    const std::shared_ptr<WfsRecoveryLeaseResponse>& getResponse() const { return response; }
    bool getResult() const { return response->getResult(); }

private:
    std::shared_ptr<WfsRecoveryLeaseRequest> request;
    std::shared_ptr<WfsRecoveryLeaseResponse> response;
};
