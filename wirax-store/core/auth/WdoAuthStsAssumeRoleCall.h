#pragma once

#include <memory>
#include <string>

#include "wirax-store/core/auth/WdoAuthStsCall.h"
#include "wirax-store/core/auth/WdoAuthStsAssumeRoleRequest.h"
#include "wirax-store/core/auth/WdoAuthStsAssumeRoleResponse.h"

// One AssumeRole exchange with the security-token service.
class WdoAuthStsAssumeRoleCall : public WdoAuthStsCall {
public:
    explicit WdoAuthStsAssumeRoleCall(std::shared_ptr<WdoAuthStsHttpOptions> options);
    ~WdoAuthStsAssumeRoleCall() override = default;

    void setRoleArn(std::shared_ptr<std::string> v) { request->setRoleArn(std::move(v)); }
    void setRoleSessionName(std::shared_ptr<std::string> v) { request->setRoleSessionName(std::move(v)); }
    void setPolicy(std::shared_ptr<std::string> v) { request->setPolicy(std::move(v)); }
    void setDurationSeconds(long seconds) { request->setDurationSeconds(seconds); }
    std::shared_ptr<WdoAuthStsAssumeRoleResponse> getResponse() const { return response; }
    std::shared_ptr<WdoAuthStsAssumeRoleRequest> getRequest() const { return request; }

    // The caller keeps the call alive until the task has finished.
    fluxcoro::coro::Lazy<void> asyncExecute(std::shared_ptr<WdoHandleCtx> ctx);
    void execute(std::shared_ptr<WdoHandleCtx>& ctx);

private:
    std::shared_ptr<WdoAuthStsAssumeRoleRequest> request;
    std::shared_ptr<WdoAuthStsAssumeRoleResponse> response;
};
