/*
 * Carries the gateway request's operation name and arguments as query parameters.
 */
#include "wfs-client-nextarch/core/meta/call/WfsGatewayGetAssumeRoleTokenRequest.h"

WfsGatewayGetAssumeRoleTokenRequest::WfsGatewayGetAssumeRoleTokenRequest() {
    addQueryParam(std::make_shared<std::string>("GatewayGetAssumeRoleToken"), std::make_shared<std::string>());
}

// Must run after the setters, because the ids enter the query only here; a null or empty id adds
// no parameter.
void WfsGatewayGetAssumeRoleTokenRequest::prepareRequest() {
    if (accountId && !accountId->empty()) {
        addQueryParam(std::make_shared<std::string>("AccountId"), accountId);
    }
    if (internalDstId && !internalDstId->empty()) {
        addQueryParam(std::make_shared<std::string>("InternalDstId"), internalDstId);
    }
}
