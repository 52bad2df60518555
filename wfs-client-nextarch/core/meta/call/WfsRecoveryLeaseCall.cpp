#include "wfs-client-nextarch/core/meta/call/WfsRecoveryLeaseCall.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallFrame.h"

WfsRecoveryLeaseCall::WfsRecoveryLeaseCall(std::shared_ptr<WfsHttpOptions> options)
    : WfsHttpBaseCall(std::move(options)),
      request(std::make_shared<WfsRecoveryLeaseRequest>()),
      response(std::make_shared<WfsRecoveryLeaseResponse>()) {
    initRequestWithOptions(request);
}

void WfsRecoveryLeaseCall::execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    WfsInnerCallFrame::Lines lines;
    lines.before = "RecoveryLease for ";
    lines.success = "Successfully RecoveryLease ";
    lines.failure = "Failed to NS META RecoveryLease for ";
    lines.suffix = " clientName " + WfsInnerCallFrame::shown(request->getClientName());
    auto path = request->getPath();
    WfsInnerCallFrame::run(*this, ctx, request, response, lines, &path, [&]() {
        request->setPath(path);
        request->prepareRequest();
    });
}
