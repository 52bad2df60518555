#include "wirax-store/core/auth/WdoAuthStsAssumeRoleWithServiceIdentityCall.h"

#include "coroutine/fluxcoro/SyncAwait.h"

WdoAuthStsAssumeRoleWithServiceIdentityCall::WdoAuthStsAssumeRoleWithServiceIdentityCall(std::shared_ptr<WdoAuthStsHttpOptions> options)
    : WdoAuthStsCall(std::move(options)),
      request(std::make_shared<WdoAuthStsAssumeRoleWithServiceIdentityRequest>()),
      response(std::make_shared<WdoAuthStsAssumeRoleWithServiceIdentityResponse>()) {
    request->setEndpoint(stsOptions->getEndpoint());
}

fluxcoro::coro::Lazy<void> WdoAuthStsAssumeRoleWithServiceIdentityCall::asyncExecute(std::shared_ptr<WdoHandleCtx> ctx) {
    co_await runAction(ctx, request, response, "AssumeRoleWithServiceIdentity");
}

void WdoAuthStsAssumeRoleWithServiceIdentityCall::execute(std::shared_ptr<WdoHandleCtx>& ctx) {
    fluxcoro::coro::syncAwait(asyncExecute(ctx));
}
