#pragma once

#include <memory>
#include <string>

#include "wirax-store/core/auth/WdoAuthStsCall.h"
#include "wirax-store/core/auth/WdoAuthStsAssumeRoleWithServiceIdentityRequest.h"
#include "wirax-store/core/auth/WdoAuthStsAssumeRoleWithServiceIdentityResponse.h"

// One AssumeRoleWithServiceIdentity exchange with the security-token service.
class WdoAuthStsAssumeRoleWithServiceIdentityCall : public WdoAuthStsCall {
public:
    explicit WdoAuthStsAssumeRoleWithServiceIdentityCall(std::shared_ptr<WdoAuthStsHttpOptions> options);
    ~WdoAuthStsAssumeRoleWithServiceIdentityCall() override = default;

    void setRoleArn(std::shared_ptr<std::string> v) { request->setRoleArn(std::move(v)); }
    void setRoleSessionName(std::shared_ptr<std::string> v) { request->setRoleSessionName(std::move(v)); }
    void setPolicy(std::shared_ptr<std::string> v) { request->setPolicy(std::move(v)); }
    void setAssumeRoleFor(std::shared_ptr<std::string> v) { request->setAssumeRoleFor(std::move(v)); }
    void setDurationSeconds(long seconds) { request->setDurationSeconds(seconds); }
    std::shared_ptr<WdoAuthStsAssumeRoleWithServiceIdentityResponse> getResponse() const { return response; }
    std::shared_ptr<WdoAuthStsAssumeRoleWithServiceIdentityRequest> getRequest() const { return request; }

    // The caller keeps the call alive until the task has finished.
    fluxcoro::coro::Lazy<void> asyncExecute(std::shared_ptr<WdoHandleCtx> ctx);
    void execute(std::shared_ptr<WdoHandleCtx>& ctx);

private:
    std::shared_ptr<WdoAuthStsAssumeRoleWithServiceIdentityRequest> request;
    std::shared_ptr<WdoAuthStsAssumeRoleWithServiceIdentityResponse> response;
};
