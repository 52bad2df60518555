#pragma once

#include <cstdint>
#include <memory>

#include "wfs-client-nextarch/core/http/WfsHttpResponse.h"

class WdoAuthCredentials;

// The gateway's JSON answer: temporary data credentials and their expiration (ms since the
// epoch, 0 when none was read).
class WfsGatewayGetAssumeRoleTokenResponse : public WfsHttpResponse {
public:
    StringPtr getRequestId() override { return requestId; }
    std::shared_ptr<WfsStatus> parseErrorXml(const StringPtr& body) override;
    void parseResponse() override;
    std::shared_ptr<WfsStatus> parseJson();

    const std::shared_ptr<WdoAuthCredentials>& getCredentialInfo() const { return credentials; }
    int64_t getExpiration() const { return expiration; }

private:
    StringPtr requestId = std::make_shared<std::string>();
    StringPtr assumeRoleId = std::make_shared<std::string>();
    StringPtr assumeRoleArn = std::make_shared<std::string>();
    std::shared_ptr<WdoAuthCredentials> credentials;
    std::string expirationText;
    int64_t expiration = 0;
};
