#include "wirax-store/core/auth/WdoAuthStsAssumeRoleRequest.h"

namespace {
void assumeRoleAddText(WdoAuthStsHttpRequest& request, const char* name, const std::shared_ptr<std::string>& value) {
    if (value && !value->empty()) {
        request.addQueryParam(std::make_shared<std::string>(name), value);
    }
}
}  // namespace

WdoAuthStsAssumeRoleRequest::WdoAuthStsAssumeRoleRequest()
    : roleArn_(std::make_shared<std::string>()),
      roleSessionName_(std::make_shared<std::string>()),
      policy_(std::make_shared<std::string>()) {
    setMethod(GET);
    addQueryParam(ACTION, std::make_shared<std::string>("AssumeRole"));
}

void WdoAuthStsAssumeRoleRequest::prepareRequest() {
    assumeRoleAddText(*this, "RoleArn", roleArn_);
    assumeRoleAddText(*this, "RoleSessionName", roleSessionName_);
    assumeRoleAddText(*this, "Policy", policy_);
    if (durationSet_ && durationSeconds_ > 0) {
        addQueryParam(std::make_shared<std::string>("DurationSeconds"),
                      std::make_shared<std::string>(std::to_string(durationSeconds_)));
    }
}
