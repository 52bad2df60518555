#include "wirax-store/core/auth/WdoAuthStsAssumeRoleWithServiceIdentityResponse.h"

#include "wirax-store/core/auth/WdoAuthStsAssumeRoleResponse.h"

void WdoAuthStsAssumeRoleWithServiceIdentityResponse::parseXml(std::string& body) {
    WdoAuthStsAssumeRoleResponse::parseAnswer(body, "AssumeRoleWithServiceIdentityResponse", requestId_, assumedRole_,
                                              credentials_);
}
