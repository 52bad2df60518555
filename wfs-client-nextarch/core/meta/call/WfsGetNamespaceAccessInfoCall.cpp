#include "wfs-client-nextarch/core/meta/call/WfsGetNamespaceAccessInfoCall.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallRunner.h"

WfsGetNamespaceAccessInfoCall::WfsGetNamespaceAccessInfoCall(std::shared_ptr<WfsHttpOptions> options)
    : WfsHttpBaseCall(std::move(options)),
      request(std::make_shared<WfsGetNamespaceAccessInfoRequest>()),
      response(std::make_shared<WfsGetNamespaceAccessInfoResponse>()) {
    initRequestWithOptions(request);
}

void WfsGetNamespaceAccessInfoCall::execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    request->prepareRequest();
    wfsRunInnerCall(*this, ctx, request, response);
}
