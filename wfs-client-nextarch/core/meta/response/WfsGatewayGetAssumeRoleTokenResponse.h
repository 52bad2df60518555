#pragma once

#include <cstdint>
#include <memory>

#include "wfs-client-nextarch/core/http/WfsHttpResponse.h"

class WdoAuthCredentials;

// The gateway's JSON answer: temporary data credentials and their expiration (ms since the
// epoch, 0 when none was read). The credentials are the "Credentials" object, with a
// non-empty access key id, secret and security token; an answer without them fails to read.
// No credential value ever reaches a status or a log line.
class WfsGatewayGetAssumeRoleTokenResponse : public WfsHttpResponse {
public:
    static constexpr const char* kCredentialsMember = "Credentials";

    StringPtr getRequestId() override { return requestId; }
    std::shared_ptr<WfsStatus> parseErrorXml(const StringPtr& body) override;
    void parseResponse() override;
    std::shared_ptr<WfsStatus> parseJson();

    const std::shared_ptr<WdoAuthCredentials>& getCredentialInfo() const { return credentials; }
    int64_t getExpiration() const { return expiration; }
    void setExpiration(int64_t v) { expiration = v; }
    void setCredentialInfo(std::shared_ptr<WdoAuthCredentials> v) { credentials = std::move(v); }
    const StringPtr& getAssumeRoleId() const { return assumeRoleId; }
    void setAssumeRoleId(StringPtr v) { assumeRoleId = std::move(v); }
    const StringPtr& getAssumeRoleArn() const { return assumeRoleArn; }
    void setAssumeRoleArn(StringPtr v) { assumeRoleArn = std::move(v); }

private:
    StringPtr requestId = std::make_shared<std::string>();
    StringPtr assumeRoleId = std::make_shared<std::string>();
    StringPtr assumeRoleArn = std::make_shared<std::string>();
    std::shared_ptr<WdoAuthCredentials> credentials;
    std::string expirationText;
    int64_t expiration = 0;
};
