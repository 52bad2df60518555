#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "wirax-store/core/http/WdoHttpClientOptions.h"

class WdoAuthCredentialsProviderOptions;

// The per-request options of the namespace client: where the service is (one endpoint, or a
// comma-separated list of addresses for failover), how requests are signed and addressed,
// and the identity headers. Options that serve the same client give the same cache key.
class WfsHttpOptions : public WdoHttpClientOptions {
public:
    using StringPtr = std::shared_ptr<std::string>;

    WfsHttpOptions() = default;
    std::string type() override { return "WfsHttpClient"; }
    StringPtr getCacheKey() override;

    StringPtr getEndpoint() const { return endpoint; }
    StringPtr getHttpAddress() const { return httpAddress; }
    std::shared_ptr<WdoAuthCredentialsProviderOptions> getCredentialProviderOptions() const { return providerOptions; }
    bool isSecondLevelDomain() const { return secondLevelDomain; }
    std::shared_ptr<std::unordered_map<std::string, StringPtr>> getRequestHeaders() const { return requestHeaders; }
    int32_t getSignerVersion() const { return signerVersion; }
    StringPtr getRegion() const { return region; }
    StringPtr getService() const { return service; }
    StringPtr getBucket() const { return bucket; }
    StringPtr getKvyUser() const { return kvyUser; }
    StringPtr getNsName() const { return nsName; }
    StringPtr getRequestUser() const { return requestUser; }
    StringPtr getClientAddress() const { return clientAddress; }
    StringPtr getClientName() const { return clientName; }
    bool isUseNewClientVersion() const { return useNewClientVersion; }

    StringPtr endpoint = std::make_shared<std::string>();
    StringPtr httpAddress = std::make_shared<std::string>();
    std::shared_ptr<WdoAuthCredentialsProviderOptions> providerOptions;
    bool secondLevelDomain = false;
    std::shared_ptr<std::unordered_map<std::string, StringPtr>> requestHeaders;
    int32_t signerVersion = 0;
    StringPtr region = std::make_shared<std::string>();
    StringPtr service = std::make_shared<std::string>();
    StringPtr bucket = std::make_shared<std::string>();
    StringPtr kvyUser = std::make_shared<std::string>();
    StringPtr nsName = std::make_shared<std::string>();
    StringPtr requestUser = std::make_shared<std::string>();
    StringPtr clientAddress = std::make_shared<std::string>();
    StringPtr clientName = std::make_shared<std::string>();
    bool useNewClientVersion = true;
};
