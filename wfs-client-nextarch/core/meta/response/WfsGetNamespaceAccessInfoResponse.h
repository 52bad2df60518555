#pragma once

#include <memory>
#include <string>
#include <vector>

#include "wfs-client-nextarch/core/http/WfsHttpResponse.h"

struct WdoAccessPolicy;

// The answer of getNamespaceAccessInfo: the namespace's access policies and where its data
// lives and its service is reached. Every member is missing until an answer is read.
class WfsGetNamespaceAccessInfoResponse : public WfsHttpResponse {
public:
    using PolicyList = std::vector<std::shared_ptr<WdoAccessPolicy>>;

    std::shared_ptr<WfsStatus> parseXml() override;

    const std::shared_ptr<PolicyList>& getPolicies() const { return policies; }
    const StringPtr& getDataEndpoint() const { return dataEndpoint; }
    const StringPtr& getDataUri() const { return dataUri; }
    const StringPtr& getHttpAddress() const { return httpAddress; }
    const StringPtr& getRpcAddress() const { return rpcAddress; }
    const StringPtr& getConnectionSupportMode() const { return connectionSupportMode; }
    const StringPtr& getUid() const { return uid; }

private:
    std::shared_ptr<PolicyList> policies;
    StringPtr dataEndpoint;
    StringPtr dataUri;
    StringPtr httpAddress;
    StringPtr rpcAddress;
    StringPtr connectionSupportMode;
    StringPtr uid;
};
