#include "wfs-client-nextarch/core/meta/call/WfsGatewayGetAssumeRoleTokenCall.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallRunner.h"

WfsGatewayGetAssumeRoleTokenCall::WfsGatewayGetAssumeRoleTokenCall(std::shared_ptr<WfsHttpOptions> options)
    : WfsHttpBaseCall(std::move(options)),
      request(std::make_shared<WfsGatewayGetAssumeRoleTokenRequest>()),
      response(std::make_shared<WfsGatewayGetAssumeRoleTokenResponse>()) {
    initRequestWithOptions(request);
    request->setMethod(GET);
}

void WfsGatewayGetAssumeRoleTokenCall::execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    request->prepareRequest();
    wfsRunInnerCall(*this, ctx, request, response);
}
