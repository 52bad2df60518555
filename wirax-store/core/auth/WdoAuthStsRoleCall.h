#pragma once

#include <memory>
#include <string>

#include "coroutine/fluxcoro/Lazy.h"
#include "coroutine/fluxcoro/SyncAwait.h"
#include "wirax-store/core/auth/WdoAuthStsCall.h"

// One exchange of an assume-role action with the security-token service: the role fields
// go to the action's request, the answer is read into its response.
template <typename Request, typename Response>
class WdoAuthStsRoleCall : public WdoAuthStsCall {
public:
    ~WdoAuthStsRoleCall() override = default;

    void setRoleArn(std::shared_ptr<std::string> v) { request->setRoleArn(std::move(v)); }
    void setRoleSessionName(std::shared_ptr<std::string> v) { request->setRoleSessionName(std::move(v)); }
    void setPolicy(std::shared_ptr<std::string> v) { request->setPolicy(std::move(v)); }
    void setDurationSeconds(long seconds) { request->setDurationSeconds(seconds); }
    std::shared_ptr<Response> getResponse() const { return response; }
    std::shared_ptr<Request> getRequest() const { return request; }

    // The caller keeps the call alive until the task has finished.
    fluxcoro::coro::Lazy<void> asyncExecute(std::shared_ptr<WdoHandleCtx> ctx) {
        co_await runAction(ctx, request, response, action_);
    }
    void execute(std::shared_ptr<WdoHandleCtx>& ctx) { fluxcoro::coro::syncAwait(asyncExecute(ctx)); }

protected:
    // `action` names the action in the log lines.
    WdoAuthStsRoleCall(std::shared_ptr<WdoAuthStsHttpOptions> options, const char* action)
        : WdoAuthStsCall(std::move(options)),
          request(std::make_shared<Request>()),
          response(std::make_shared<Response>()),
          action_(action) {
        request->setEndpoint(stsOptions->getEndpoint());
    }

    std::shared_ptr<Request> request;
    std::shared_ptr<Response> response;

private:
    const char* action_;
};
