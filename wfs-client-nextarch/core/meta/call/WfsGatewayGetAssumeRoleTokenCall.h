/*
 * Wraps the gateway's credential request in a call object. The two ids go into the request through
 * the setters, execute sends it, and the credentials with their expiration are read from the
 * response. Each getter passes on what the response holds at that moment.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wfs-client-nextarch/core/http/WfsHttpBaseCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsGatewayGetAssumeRoleTokenRequest.h"
#include "wfs-client-nextarch/core/meta/response/WfsGatewayGetAssumeRoleTokenResponse.h"

class WdoAuthCredentials;
class WfsStoreHandleCtx;

// Asks the namespace service's gateway for temporary data credentials of an account.
class WfsGatewayGetAssumeRoleTokenCall : public WfsHttpBaseCall {
public:
    explicit WfsGatewayGetAssumeRoleTokenCall(std::shared_ptr<WfsHttpOptions> options);

    // Optional: an id that is null or empty is left out of the query.
    void setAccountId(std::shared_ptr<std::string> id) { request->setAccountId(std::move(id)); }
    void setInternalDstId(std::shared_ptr<std::string> id) { request->setInternalDstId(std::move(id)); }
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx);

    // Read this only after execute, and after checking that the context is still OK.
    std::shared_ptr<WdoAuthCredentials> getCredentialInfo() const { return response->getCredentialInfo(); }
    int64_t getExpiration() const { return response->getExpiration(); }
    const std::shared_ptr<WfsGatewayGetAssumeRoleTokenResponse>& getResponse() const { return response; }

private:
    std::shared_ptr<WfsGatewayGetAssumeRoleTokenRequest> request;
    std::shared_ptr<WfsGatewayGetAssumeRoleTokenResponse> response;
};
