#pragma once

#include "wirax-store/core/auth/WdoAuthStsAssumeRoleResponse.h"

// The answer to AssumeRoleWithServiceIdentity; read like the AssumeRole answer.
class WdoAuthStsAssumeRoleWithServiceIdentityResponse : public WdoAuthStsAssumeRoleResponse {
public:
    WdoAuthStsAssumeRoleWithServiceIdentityResponse()
        : WdoAuthStsAssumeRoleResponse("AssumeRoleWithServiceIdentityResponse") {}
    ~WdoAuthStsAssumeRoleWithServiceIdentityResponse() override = default;
};
