#include "wirax-store/core/auth/WdoAuthStsAssumeRoleRequest.h"

WdoAuthStsAssumeRoleRequest::WdoAuthStsAssumeRoleRequest(const char* action)
    : roleArn_(std::make_shared<std::string>()),
      roleSessionName_(std::make_shared<std::string>()),
      policy_(std::make_shared<std::string>()) {
    setMethod(GET);
    addQueryParam(ACTION, std::make_shared<std::string>(action));
}

void WdoAuthStsAssumeRoleRequest::addText(const char* name, const StringPtr& value) {
    if (value && !value->empty()) {
        addQueryParam(std::make_shared<std::string>(name), value);
    }
}

void WdoAuthStsAssumeRoleRequest::prepareRequest() {
    addText("RoleArn", roleArn_);
    addText("RoleSessionName", roleSessionName_);
    addText("Policy", policy_);
    if (durationSet_ && durationSeconds_ > 0) {
        addQueryParam(std::make_shared<std::string>("DurationSeconds"),
                      std::make_shared<std::string>(std::to_string(durationSeconds_)));
    }
}
