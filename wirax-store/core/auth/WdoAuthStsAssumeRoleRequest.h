#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wirax-store/core/auth/WdoAuthStsHttpRequest.h"

// The AssumeRole action: temporary credentials of a role, for a session name.
class WdoAuthStsAssumeRoleRequest : public WdoAuthStsHttpRequest {
public:
    WdoAuthStsAssumeRoleRequest();
    ~WdoAuthStsAssumeRoleRequest() override = default;

    void setRoleArn(StringPtr v) { roleArn_ = std::move(v); }
    StringPtr getRoleArn() const { return roleArn_; }
    void setRoleSessionName(StringPtr v) { roleSessionName_ = std::move(v); }
    StringPtr getRoleSessionName() const { return roleSessionName_; }
    void setPolicy(StringPtr v) { policy_ = std::move(v); }
    StringPtr getPolicy() const { return policy_; }
    // A configured lifetime is sent as given; without one the service's default applies.
    void setDurationSeconds(int64_t v) {
        durationSeconds_ = v;
        durationSet_ = true;
    }
    int64_t getDurationSeconds() const { return durationSeconds_; }
    // Turns the role fields into query parameters (non-empty texts, a set positive duration).
    void prepareRequest();

private:
    StringPtr roleArn_;
    StringPtr roleSessionName_;
    StringPtr policy_;
    int64_t durationSeconds_ = 3600;
    bool durationSet_ = false;
};
