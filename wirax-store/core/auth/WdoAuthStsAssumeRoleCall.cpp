#include "wirax-store/core/auth/WdoAuthStsAssumeRoleCall.h"

#include "coroutine/fluxcoro/SyncAwait.h"

WdoAuthStsAssumeRoleCall::WdoAuthStsAssumeRoleCall(std::shared_ptr<WdoAuthStsHttpOptions> options)
    : WdoAuthStsCall(std::move(options)),
      request(std::make_shared<WdoAuthStsAssumeRoleRequest>()),
      response(std::make_shared<WdoAuthStsAssumeRoleResponse>()) {
    request->setEndpoint(stsOptions->getEndpoint());
}

fluxcoro::coro::Lazy<void> WdoAuthStsAssumeRoleCall::asyncExecute(std::shared_ptr<WdoHandleCtx> ctx) {
    co_await runAction(ctx, request, response, "AssumeRole");
}

void WdoAuthStsAssumeRoleCall::execute(std::shared_ptr<WdoHandleCtx>& ctx) {
    fluxcoro::coro::syncAwait(asyncExecute(ctx));
}
