#pragma once

#include <memory>
#include <string>
#include <vector>

#include "wfs-client-nextarch/core/http/WfsHttpResponse.h"

struct WdoAccessPolicy;

// The answer of getNamespaceAccessInfo: the namespace's access policies and where its data
// lives and its service is reached. Every member is missing until an answer is read; the
// optional addresses, mode and user id are then empty strings when the answer has none.
class WfsGetNamespaceAccessInfoResponse : public WfsHttpResponse {
public:
    using PolicyList = std::vector<std::shared_ptr<WdoAccessPolicy>>;

    std::shared_ptr<WfsStatus> parseXml() override;

    const std::shared_ptr<PolicyList>& getPolicies() const { return policies; }
    void setPolicies(std::shared_ptr<PolicyList> v) { policies = std::move(v); }
    const StringPtr& getDataEndpoint() const { return dataEndpoint; }
    void setDataEndpoint(StringPtr v) { dataEndpoint = std::move(v); }
    const StringPtr& getDataUri() const { return dataUri; }
    void setDataUri(StringPtr v) { dataUri = std::move(v); }
    const StringPtr& getHttpAddress() const { return httpAddress; }
    void setHttpAddress(StringPtr v) { httpAddress = std::move(v); }
    const StringPtr& getRpcAddress() const { return rpcAddress; }
    void setRpcAddress(StringPtr v) { rpcAddress = std::move(v); }
    const StringPtr& getConnectionSupportMode() const { return connectionSupportMode; }
    void setConnectionSupportMode(StringPtr v) { connectionSupportMode = std::move(v); }
    const StringPtr& getUid() const { return uid; }
    void setUid(StringPtr v) { uid = std::move(v); }

private:
    std::shared_ptr<PolicyList> policies;
    StringPtr dataEndpoint;
    StringPtr dataUri;
    StringPtr httpAddress;
    StringPtr rpcAddress;
    StringPtr connectionSupportMode;
    StringPtr uid;
};
