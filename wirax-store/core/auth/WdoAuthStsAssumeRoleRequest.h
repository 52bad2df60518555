#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wirax-store/core/auth/WdoAuthStsHttpRequest.h"

// The AssumeRole action: temporary credentials of a role, for a session name.
class WdoAuthStsAssumeRoleRequest : public WdoAuthStsHttpRequest {
public:
    WdoAuthStsAssumeRoleRequest() : WdoAuthStsAssumeRoleRequest("AssumeRole") {}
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
    virtual void prepareRequest();

protected:
    // A request of another assume-role action, with the same role fields.
    explicit WdoAuthStsAssumeRoleRequest(const char* action);
    // Adds the parameter when the text is present and not empty.
    void addText(const char* name, const StringPtr& value);

private:
    StringPtr roleArn_;
    StringPtr roleSessionName_;
    StringPtr policy_;
    int64_t durationSeconds_ = 3600;
    bool durationSet_ = false;
};
