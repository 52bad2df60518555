#pragma once

#include <memory>
#include <string>

#include "wirax-store/core/auth/WdoAuthCredentials.h"
#include "wirax-store/core/auth/WdoAuthStsAssumedRole.h"
#include "wirax-store/core/auth/WdoAuthStsHttpResponse.h"

// The answer to AssumeRole: request id, assumed role and the temporary credentials (with
// the expiration text as the service wrote it).
class WdoAuthStsAssumeRoleResponse : public WdoAuthStsHttpResponse {
public:
    WdoAuthStsAssumeRoleResponse() : WdoAuthStsAssumeRoleResponse("AssumeRoleResponse") {}
    ~WdoAuthStsAssumeRoleResponse() override = default;

    std::shared_ptr<std::string> getRequestId() const { return requestId_; }
    std::shared_ptr<WdoAuthStsAssumedRole> getAssumedRole() const { return assumedRole_; }
    std::shared_ptr<WdoAuthCredentials> getCredentials() const { return credentials_; }
    // Parses the body (changed in place); a body that is not the action's answer leaves
    // the fields as they were.
    virtual void parseXml(std::string& body);

protected:
    // The answer of another assume-role action, read the same way under its root element.
    explicit WdoAuthStsAssumeRoleResponse(const char* rootName) : rootName_(rootName) {}

private:
    const char* rootName_;
    std::shared_ptr<std::string> requestId_;
    std::shared_ptr<WdoAuthStsAssumedRole> assumedRole_;
    std::shared_ptr<WdoAuthCredentials> credentials_;
};
