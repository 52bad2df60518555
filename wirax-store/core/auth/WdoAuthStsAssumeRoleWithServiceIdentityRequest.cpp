#include "wirax-store/core/auth/WdoAuthStsAssumeRoleWithServiceIdentityRequest.h"

namespace {
void serviceIdentityAddText(WdoAuthStsHttpRequest& request, const char* name,
                            const std::shared_ptr<std::string>& value) {
    if (value && !value->empty()) {
        request.addQueryParam(std::make_shared<std::string>(name), value);
    }
}
}  // namespace

WdoAuthStsAssumeRoleWithServiceIdentityRequest::WdoAuthStsAssumeRoleWithServiceIdentityRequest()
    : roleArn_(std::make_shared<std::string>()),
      roleSessionName_(std::make_shared<std::string>()),
      policy_(std::make_shared<std::string>()),
      assumeRoleFor_(std::make_shared<std::string>()) {
    setMethod(GET);
    addQueryParam(ACTION, std::make_shared<std::string>("AssumeRoleWithServiceIdentity"));
}

void WdoAuthStsAssumeRoleWithServiceIdentityRequest::prepareRequest() {
    serviceIdentityAddText(*this, "RoleArn", roleArn_);
    serviceIdentityAddText(*this, "RoleSessionName", roleSessionName_);
    serviceIdentityAddText(*this, "Policy", policy_);
    if (durationSet_ && durationSeconds_ > 0) {
        addQueryParam(std::make_shared<std::string>("DurationSeconds"),
                      std::make_shared<std::string>(std::to_string(durationSeconds_)));
    }
    serviceIdentityAddText(*this, "AssumeRoleFor", assumeRoleFor_);
}
