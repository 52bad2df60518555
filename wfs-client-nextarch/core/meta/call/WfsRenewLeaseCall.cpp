#include "wfs-client-nextarch/core/meta/call/WfsRenewLeaseCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/core/meta/call/WfsInnerCallFrame.h"

WfsRenewLeaseCall::WfsRenewLeaseCall(std::shared_ptr<WfsHttpOptions> options)
    : WfsHttpBaseCall(std::move(options)),
      request(std::make_shared<WfsRenewLeaseRequest>()),
      response(std::make_shared<WfsRenewLeaseResponse>()) {
    initRequestWithOptions(request);
}

void WfsRenewLeaseCall::execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    auto context = ctx->getWfsStoreContext();
    if (!context) {
        ctx->setWfsStatus(std::make_shared<WfsStatus>(WfsCode::Corruption, "Invalid Tqr Store Context", ""));
        return;
    }
    if (context->getOpenedOutputStream() == 0) {
        response->setResult(false);
        return;
    }
    WfsInnerCallFrame::Lines lines;
    lines.before = "RenewLease clientName ";
    lines.success = "Successfully RenewLease clientName ";
    lines.failure = "Failed to NS META RenewLease clientName ";
    lines.suffix = WfsInnerCallFrame::shown(request->getClientName());
    WfsInnerCallFrame::run(*this, ctx, request, response, lines, nullptr, [&]() { request->prepareRequest(); });
    response->setResult(ctx->isOk());
}
