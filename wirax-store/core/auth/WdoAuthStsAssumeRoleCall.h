#pragma once

#include <memory>

#include "wirax-store/core/auth/WdoAuthStsAssumeRoleRequest.h"
#include "wirax-store/core/auth/WdoAuthStsAssumeRoleResponse.h"
#include "wirax-store/core/auth/WdoAuthStsRoleCall.h"

// One AssumeRole exchange with the security-token service.
class WdoAuthStsAssumeRoleCall : public WdoAuthStsRoleCall<WdoAuthStsAssumeRoleRequest, WdoAuthStsAssumeRoleResponse> {
public:
    explicit WdoAuthStsAssumeRoleCall(std::shared_ptr<WdoAuthStsHttpOptions> options)
        : WdoAuthStsRoleCall(std::move(options), "AssumeRole") {}
    ~WdoAuthStsAssumeRoleCall() override = default;
};
