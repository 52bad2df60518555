#pragma once

#include <memory>
#include <string>

#include "wirax-store/core/auth/WdoAuthCredentials.h"
#include "wirax-store/core/http/WdoHttpClientOptions.h"

// Options of the security-token service client: the facade's settings plus the service
// endpoint (host, no scheme) and the long-term keys that sign every request.
class WdoAuthStsHttpOptions : public WdoHttpClientOptions {
public:
    WdoAuthStsHttpOptions() = default;
    WdoAuthStsHttpOptions(std::shared_ptr<std::string> endpoint, std::shared_ptr<WdoAuthCredentials> credentials)
        : endpoint_(std::move(endpoint)), credentials_(std::move(credentials)) {}
    ~WdoAuthStsHttpOptions() override = default;

    const std::string& type() override {
        static const std::string kind = "WdoAuthStsHttpClientType";
        return kind;
    }
    // "ENDPOINT:" + endpoint + (";HTTPS") + ";AK:" + id + ";SK-HASH:" + hash of secret and
    // token; "EMPTY_CREDENTIAL" without credentials. Never the secret itself.
    std::shared_ptr<std::string> getCacheKey() override;

    std::shared_ptr<std::string> getEndpoint() const { return endpoint_; }
    void setEndpoint(std::shared_ptr<std::string> v) { endpoint_ = std::move(v); }
    std::shared_ptr<std::string> getRegion() const { return region_; }
    void setRegion(std::shared_ptr<std::string> v) { region_ = std::move(v); }
    std::shared_ptr<WdoAuthCredentials> getCredentials() const { return credentials_; }
    void setCredentials(std::shared_ptr<WdoAuthCredentials> v) { credentials_ = std::move(v); }
    bool isSecondLevelDomain() const { return secondLevelDomain_; }
    void setSecondLevelDomain(bool v) { secondLevelDomain_ = v; }

private:
    std::shared_ptr<std::string> endpoint_;
    std::shared_ptr<std::string> region_;
    std::shared_ptr<WdoAuthCredentials> credentials_;
    bool secondLevelDomain_ = false;
};
