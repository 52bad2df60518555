#include "wirax-store/core/auth/WdoAuthStsAssumeRoleWithServiceIdentityRequest.h"

WdoAuthStsAssumeRoleWithServiceIdentityRequest::WdoAuthStsAssumeRoleWithServiceIdentityRequest()
    : WdoAuthStsAssumeRoleRequest("AssumeRoleWithServiceIdentity"), assumeRoleFor_(std::make_shared<std::string>()) {}

void WdoAuthStsAssumeRoleWithServiceIdentityRequest::prepareRequest() {
    WdoAuthStsAssumeRoleRequest::prepareRequest();
    addText("AssumeRoleFor", assumeRoleFor_);
}
