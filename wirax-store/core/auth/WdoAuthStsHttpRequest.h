#pragma once

#include <map>
#include <memory>
#include <string>

#include "wirax-store/core/auth/WdoAuthCredentials.h"
#include "wirax-store/core/http/WdoHttpRequest.h"

// A security-token service request: a GET whose whole content is its query string. The
// parameters are kept sorted by name; preparing the request adds the protocol parameters,
// a fresh nonce (from the cryptographic random source) and timestamp, signs the query with
// HMAC-SHA1 under the secret and sets the https URL. Preparing again re-signs from scratch.
class WdoAuthStsHttpRequest : public WdoHttpRequest {
public:
    using StringPtr = std::shared_ptr<std::string>;

    WdoAuthStsHttpRequest();
    ~WdoAuthStsHttpRequest() override = default;

    void setAuthCredentials(std::shared_ptr<WdoAuthCredentials> credentials) { credentials_ = std::move(credentials); }
    std::shared_ptr<WdoAuthCredentials> getAuthCredentials() const { return credentials_; }
    void setEndpoint(StringPtr endpoint) { endpoint_ = std::move(endpoint); }
    StringPtr getEndpoint() const { return endpoint_; }
    void setRegion(StringPtr region) { region_ = std::move(region); }
    StringPtr getRegion() const { return region_; }
    void setEnableHttps(bool on) { enableHttps_ = on; }
    bool enableHttps() const { return enableHttps_; }
    void setSecondLevelDomain(bool on) { secondLevelDomain_ = on; }
    bool isSecondLevelDomain() const { return secondLevelDomain_; }

    void addQueryParam(const StringPtr& name, StringPtr value);
    StringPtr getQueryParam(const StringPtr& name) const;
    std::map<std::string, StringPtr>& getQueryParams() { return queryParams_; }
    // "name=value" pairs in name order joined by "&", both percent-encoded; a parameter
    // with an empty value is its name alone.
    StringPtr buildQueryParams() const;
    // Base64 of HMAC-SHA1(secret + "&", method + "&%2F&" + encoded canonical query).
    StringPtr getSignatureStr() const;
    // Completes, signs and addresses the request. False, with nothing signed, when the
    // request has no signing key id and secret or no random nonce can be drawn.
    virtual bool internalPrepareRequest();

    static const StringPtr FORMAT;
    static const StringPtr VERSION;
    static const StringPtr SIGNATURE;
    static const StringPtr SIGNATURE_METHOD;
    static const StringPtr SIGNATURE_NONCE;
    static const StringPtr SIGNATURE_VERSION;
    static const StringPtr ACCESS_KEY_ID;
    static const StringPtr TIMESTAMP;
    static const StringPtr ACTION;

private:
    StringPtr endpoint_;
    StringPtr region_;
    std::shared_ptr<WdoAuthCredentials> credentials_;
    std::map<std::string, StringPtr> queryParams_;
    bool enableHttps_ = false;
    bool secondLevelDomain_ = false;
};
