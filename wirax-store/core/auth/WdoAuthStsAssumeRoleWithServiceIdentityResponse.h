#pragma once

#include <memory>
#include <string>

#include "wirax-store/core/auth/WdoAuthCredentials.h"
#include "wirax-store/core/auth/WdoAuthStsAssumedRole.h"
#include "wirax-store/core/auth/WdoAuthStsHttpResponse.h"

// The answer to AssumeRoleWithServiceIdentity; read like the AssumeRole answer.
class WdoAuthStsAssumeRoleWithServiceIdentityResponse : public WdoAuthStsHttpResponse {
public:
    ~WdoAuthStsAssumeRoleWithServiceIdentityResponse() override = default;

    std::shared_ptr<std::string> getRequestId() const { return requestId_; }
    std::shared_ptr<WdoAuthStsAssumedRole> getAssumedRole() const { return assumedRole_; }
    std::shared_ptr<WdoAuthCredentials> getCredentials() const { return credentials_; }
    virtual void parseXml(std::string& body);

private:
    std::shared_ptr<std::string> requestId_;
    std::shared_ptr<WdoAuthStsAssumedRole> assumedRole_;
    std::shared_ptr<WdoAuthCredentials> credentials_;
};
