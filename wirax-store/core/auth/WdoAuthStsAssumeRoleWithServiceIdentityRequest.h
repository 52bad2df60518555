#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wirax-store/core/auth/WdoAuthStsHttpRequest.h"

// The AssumeRoleWithServiceIdentity action: AssumeRole on behalf of another identity.
class WdoAuthStsAssumeRoleWithServiceIdentityRequest : public WdoAuthStsHttpRequest {
public:
    WdoAuthStsAssumeRoleWithServiceIdentityRequest();
    ~WdoAuthStsAssumeRoleWithServiceIdentityRequest() override = default;

    void setRoleArn(StringPtr v) { roleArn_ = std::move(v); }
    StringPtr getRoleArn() const { return roleArn_; }
    void setRoleSessionName(StringPtr v) { roleSessionName_ = std::move(v); }
    StringPtr getRoleSessionName() const { return roleSessionName_; }
    void setPolicy(StringPtr v) { policy_ = std::move(v); }
    StringPtr getPolicy() const { return policy_; }
    void setAssumeRoleFor(StringPtr v) { assumeRoleFor_ = std::move(v); }
    StringPtr getAssumeRoleFor() const { return assumeRoleFor_; }
    void setDurationSeconds(int64_t v) {
        durationSeconds_ = v;
        durationSet_ = true;
    }
    int64_t getDurationSeconds() const { return durationSeconds_; }
    void prepareRequest();

private:
    StringPtr roleArn_;
    StringPtr roleSessionName_;
    StringPtr policy_;
    StringPtr assumeRoleFor_;
    int64_t durationSeconds_ = 3600;
    bool durationSet_ = false;
};
