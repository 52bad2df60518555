/*
 * Asks the gateway for role credentials with a GET request and logs the outcome. The request gets
 * its options and method in the constructor, and its arguments only when the run calls back into
 * prepareRequest. The internal destination id appears in each log line, the account id only in the
 * first.
 */
#include "wfs-client-nextarch/core/meta/call/WfsGatewayGetAssumeRoleTokenCall.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallFrame.h"

WfsGatewayGetAssumeRoleTokenCall::WfsGatewayGetAssumeRoleTokenCall(std::shared_ptr<WfsHttpOptions> options)
    : WfsHttpBaseCall(std::move(options)),
      request(std::make_shared<WfsGatewayGetAssumeRoleTokenRequest>()),
      response(std::make_shared<WfsGatewayGetAssumeRoleTokenResponse>()) {
    initRequestWithOptions(request);
    request->setMethod(GET);
}

void WfsGatewayGetAssumeRoleTokenCall::execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    WfsInnerCallFrame::Lines lines;
    const std::string target = WfsInnerCallFrame::shown(request->getInternalDstId());
    lines.before =
        "Gateway GetAssumeRoleToken for " + target + " uid " + WfsInnerCallFrame::shown(request->getAccountId());
    lines.success = "Successfully GetAssumeRoleToken for " + target;
    lines.failure = "Failed to GetAssumeRoleToken for " + target;
    lines.logNoClient = false;
    // There is no path to resolve, hence the null pointer, and the callback has nothing to store
    // back.
    WfsInnerCallFrame::run(*this, ctx, request, response, lines, nullptr, [&]() { request->prepareRequest(); });
}
