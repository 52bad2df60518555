#pragma once

#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"

// The gateway's assume-role-token request: a GET whose arguments travel in the query.
class WfsGatewayGetAssumeRoleTokenRequest : public WfsHttpRequest {
public:
    WfsGatewayGetAssumeRoleTokenRequest();

    void setAccountId(StringPtr v) { accountId = std::move(v); }
    const StringPtr& getAccountId() const { return accountId; }
    void setInternalDstId(StringPtr v) { internalDstId = std::move(v); }
    const StringPtr& getInternalDstId() const { return internalDstId; }
    void prepareRequest();

private:
    StringPtr accountId;
    StringPtr internalDstId;
};
