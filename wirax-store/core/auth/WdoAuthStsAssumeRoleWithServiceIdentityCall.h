#pragma once

#include <memory>
#include <string>

#include "wirax-store/core/auth/WdoAuthStsAssumeRoleWithServiceIdentityRequest.h"
#include "wirax-store/core/auth/WdoAuthStsAssumeRoleWithServiceIdentityResponse.h"
#include "wirax-store/core/auth/WdoAuthStsRoleCall.h"

// One AssumeRoleWithServiceIdentity exchange with the security-token service.
class WdoAuthStsAssumeRoleWithServiceIdentityCall
    : public WdoAuthStsRoleCall<WdoAuthStsAssumeRoleWithServiceIdentityRequest,
                                WdoAuthStsAssumeRoleWithServiceIdentityResponse> {
public:
    explicit WdoAuthStsAssumeRoleWithServiceIdentityCall(std::shared_ptr<WdoAuthStsHttpOptions> options)
        : WdoAuthStsRoleCall(std::move(options), "AssumeRoleWithServiceIdentity") {}
    ~WdoAuthStsAssumeRoleWithServiceIdentityCall() override = default;

    void setAssumeRoleFor(std::shared_ptr<std::string> v) { request->setAssumeRoleFor(std::move(v)); }
};
