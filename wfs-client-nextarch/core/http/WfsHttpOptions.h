#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "wirax-store/core/http/WdoHttpClientOptions.h"

class WdoAuthCredentialsProviderOptions;
class WdoOperationOptions;

// The per-operation options of the namespace client: where the service is (one endpoint,
// or a comma-separated list of addresses to rotate over), how requests are signed and
// addressed, the identity headers, the extra request headers, and the transport settings of
// the client facade. A record is filled on one thread before it is shared; afterwards only
// the time-out changes, once per request type. Records with equal cache keys share one
// namespace client; the time-out is not part of the key, each request carries its own.
class WfsHttpOptions : public WdoHttpClientOptions {
public:
    using StringPtr = std::shared_ptr<std::string>;
    using HeaderMap = std::unordered_map<std::string, StringPtr>;
    using HeaderMapPtr = std::shared_ptr<HeaderMap>;
    using ProviderOptionsPtr = std::shared_ptr<WdoAuthCredentialsProviderOptions>;

    WfsHttpOptions();
    WfsHttpOptions(StringPtr endpoint, ProviderOptionsPtr credentialProviderOptions);
    ~WfsHttpOptions() override = default;

    const std::string& type() override {
        static const std::string kind = "WfsHttpClient";
        return kind;
    }
    // Built once per distinct set of inputs on each thread (WdoCacheKeyMemo); callers only
    // read the key.
    StringPtr getCacheKey() override;
    // A new operation record with these credentials and a copy of the property map, for the
    // block-level paths that must act with the same identity as the namespace request.
    std::shared_ptr<WdoOperationOptions> getOperationOptions();

    StringPtr getEndpoint() const { return endpoint; }
    void setEndpoint(StringPtr v) { endpoint = std::move(v); }
    StringPtr getRegion() const { return region; }
    void setRegion(StringPtr v) { region = std::move(v); }
    StringPtr getService() const { return service; }
    void setService(StringPtr v) { service = std::move(v); }
    StringPtr getTenant() const { return tenant; }
    void setTenant(StringPtr v) { tenant = std::move(v); }
    StringPtr getHttpAddress() const { return httpAddress; }
    void setHttpAddress(StringPtr v) { httpAddress = std::move(v); }
    ProviderOptionsPtr getCredentialProviderOptions() const { return credentialProviderOptions; }
    void setCredentialProviderOptions(ProviderOptionsPtr v) { credentialProviderOptions = std::move(v); }
    HeaderMapPtr getRequestHeaders() const { return requestHeaders; }
    void setRequestHeaders(const HeaderMapPtr& v) { requestHeaders = v; }
    bool isSecondLevelDomain() const { return secondLevelDomain; }
    void setSecondLevelDomain(bool v) { secondLevelDomain = v; }
    bool isUseNewClientVersion() const { return useNewClientVersion; }
    void setUseNewClientVersion(bool v) { useNewClientVersion = v; }
    StringPtr getSecondaryEndpoint() const { return secondaryEndpoint; }
    void setSecondaryEndpoint(StringPtr v) { secondaryEndpoint = std::move(v); }
    ProviderOptionsPtr getSecondaryCredentialProviderOptions() const { return secondaryCredentialProviderOptions; }
    void setSecondaryCredentialProviderOptions(ProviderOptionsPtr v) {
        secondaryCredentialProviderOptions = std::move(v);
    }
    HeaderMapPtr getSecondaryRequestHeaders() const { return secondaryRequestHeaders; }
    void setSecondaryRequestHeaders(const HeaderMapPtr& v) { secondaryRequestHeaders = v; }
    bool isSecondarySecondLevelDomain() const { return secondarySecondLevelDomain; }
    void setSecondarySecondLevelDomain(bool v) { secondarySecondLevelDomain = v; }
    bool getEnableMd5() const { return enableMd5; }
    void setEnableMd5(bool v) { enableMd5 = v; }
    bool getEnableCrc64() const { return enableCrc64; }
    void setEnableCrc64(bool v) { enableCrc64 = v; }
    int32_t getSignerVersion() const { return signerVersion; }
    void setSignerVersion(int32_t v) { signerVersion = v; }
    StringPtr getBucket() const { return bucket; }
    void setBucket(StringPtr v) { bucket = std::move(v); }
    StringPtr getNsName() const { return nsName; }
    void setNsName(StringPtr v) { nsName = std::move(v); }
    StringPtr getRequestUser() const { return requestUser; }
    void setRequestUser(StringPtr v) { requestUser = std::move(v); }
    StringPtr getKvyUser() const { return kvyUser; }
    void setKvyUser(StringPtr v) { kvyUser = std::move(v); }
    StringPtr getClientAddress() const { return clientAddress; }
    void setClientAddress(StringPtr v) { clientAddress = std::move(v); }
    StringPtr getClientName() const { return clientName; }
    void setClientName(StringPtr v) { clientName = std::move(v); }
    StringPtr getAccessMethod() const { return accessMethod; }
    void setAccessMethod(StringPtr v) { accessMethod = std::move(v); }

private:
    std::string buildCacheKey();

    StringPtr endpoint;
    StringPtr region;
    StringPtr service;
    StringPtr tenant;
    StringPtr httpAddress;
    ProviderOptionsPtr credentialProviderOptions;
    HeaderMapPtr requestHeaders;
    bool secondLevelDomain = false;
    bool useNewClientVersion = true;
    StringPtr secondaryEndpoint;
    ProviderOptionsPtr secondaryCredentialProviderOptions;
    HeaderMapPtr secondaryRequestHeaders;
    bool secondarySecondLevelDomain = false;
    bool enableMd5 = false;
    bool enableCrc64 = false;
    int32_t signerVersion = 0;
    StringPtr bucket;
    StringPtr nsName;
    StringPtr requestUser;
    StringPtr kvyUser;
    StringPtr clientAddress;
    StringPtr clientName;
    StringPtr accessMethod;
};
