#pragma once

#include <memory>
#include <string>

#include "wirax-store/core/auth/WdoAuthStsAssumeRoleRequest.h"

// The AssumeRoleWithServiceIdentity action: AssumeRole on behalf of another identity.
class WdoAuthStsAssumeRoleWithServiceIdentityRequest : public WdoAuthStsAssumeRoleRequest {
public:
    WdoAuthStsAssumeRoleWithServiceIdentityRequest();
    ~WdoAuthStsAssumeRoleWithServiceIdentityRequest() override = default;

    void setAssumeRoleFor(StringPtr v) { assumeRoleFor_ = std::move(v); }
    StringPtr getAssumeRoleFor() const { return assumeRoleFor_; }
    // The role fields, then AssumeRoleFor when not empty.
    void prepareRequest() override;

private:
    StringPtr assumeRoleFor_;
};
