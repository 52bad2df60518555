#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "wirax-store/core/http/WdoHttpClientOptions.h"

class WdoAuthCredentialsProviderOptions;

// The object-store dialect of a request or a store.
enum WdcObjectType : int32_t {
    WDC_OBJECT_TYPE_KVY = 0,  // the Kvy object store, headers "x-kvy-"
    WDC_OBJECT_TYPE_S3 = 1,   // S3-compatible stores, headers "x-amz-"
};

// How the object layer talks to one object store: endpoint (one host or a comma-separated
// list), dialect and signer version, region, credentials, headers added to every request,
// addressing and checksum flags, and the HTTP client settings of the base. Object inner
// calls copy it into each request; the client repository keys shared clients by
// getCacheKey(). Filled by one thread, then only read (the facade may switch httpLib).
class WdcObjectHttpOptions : public WdoHttpClientOptions {
public:
    using StringPtr = std::shared_ptr<std::string>;
    using HeaderMap = std::unordered_map<std::string, StringPtr>;
    using HeaderMapPtr = std::shared_ptr<HeaderMap>;

    WdcObjectHttpOptions() = default;
    WdcObjectHttpOptions(StringPtr endpoint, std::shared_ptr<WdoAuthCredentialsProviderOptions> providerOptions);
    // A copy: strings copied, the credential-provider options shared, the header map
    // copied with its value strings shared; an absent source gives the defaults.
    explicit WdcObjectHttpOptions(const std::shared_ptr<WdcObjectHttpOptions>& other);
    ~WdcObjectHttpOptions() override = default;

    const std::string& type() override {
        static const std::string kind = "WdcObjectHttpClient";
        return kind;
    }
    // Endpoint, timeout and flags, dialect and signer tag, path style, tenant and credentials
    // as the object layer spells them, then every other transport setting that changes how
    // the client behaves, then a hash of the raw option pairs.
    // Built once per distinct set of inputs on each thread (WdoCacheKeyMemo); callers only
    // read the key.
    StringPtr getCacheKey() override;

    StringPtr getEndpoint() const { return endpoint; }
    void setEndpoint(StringPtr v) { endpoint = std::move(v); }
    StringPtr getS3SldSignedEndpoint() const { return s3SldSignedEndpoint; }
    void setS3SldSignedEndpoint(StringPtr v) { s3SldSignedEndpoint = std::move(v); }
    StringPtr getRegion() const { return region; }
    // An absent or empty region leaves the current one.
    void setRegion(StringPtr v) {
        if (v && !v->empty()) region = std::move(v);
    }
    StringPtr getTenant() const { return tenant; }
    void setTenant(StringPtr v) { tenant = std::move(v); }
    std::shared_ptr<WdoAuthCredentialsProviderOptions> getCredentialProviderOptions() const { return providerOptions; }
    void setCredentialProviderOptions(std::shared_ptr<WdoAuthCredentialsProviderOptions> v) {
        providerOptions = std::move(v);
    }
    HeaderMapPtr getRequestHeaders() const { return requestHeaders; }
    void setRequestHeaders(const HeaderMapPtr& v) { requestHeaders = v; }
    bool isSecondLevelDomain() const { return secondLevelDomain; }
    void setSecondLevelDomain(bool v) { secondLevelDomain = v; }
    bool getEnableMd5() const { return enableMd5; }
    void setEnableMd5(bool v) { enableMd5 = v; }
    bool getEnableCrc64() const { return enableCrc64; }
    void setEnableCrc64(bool v) { enableCrc64 = v; }
    WdcObjectType getObjectType() const { return objectType; }
    void setObjectType(WdcObjectType v) { objectType = v; }
    int32_t getSignerVersion() const { return signerVersion; }
    void setSignerVersion(int32_t v) { signerVersion = v; }

private:
    std::string buildCacheKey();

    StringPtr endpoint;
    StringPtr s3SldSignedEndpoint;
    StringPtr region;
    StringPtr tenant;
    std::shared_ptr<WdoAuthCredentialsProviderOptions> providerOptions;
    HeaderMapPtr requestHeaders;
    bool secondLevelDomain = false;
    bool enableMd5 = false;
    bool enableCrc64 = true;
    WdcObjectType objectType = WDC_OBJECT_TYPE_KVY;
    int32_t signerVersion = 0;
};
