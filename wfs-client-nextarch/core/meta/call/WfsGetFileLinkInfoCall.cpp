#include "wfs-client-nextarch/core/meta/call/WfsGetFileLinkInfoCall.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallRunner.h"

WfsGetFileLinkInfoCall::WfsGetFileLinkInfoCall(std::shared_ptr<WfsHttpOptions> options)
    : WfsHttpBaseCall(std::move(options)),
      request(std::make_shared<WfsGetFileLinkInfoRequest>()),
      response(std::make_shared<WfsGetFileLinkInfoResponse>()) {
    initRequestWithOptions(request);
}

void WfsGetFileLinkInfoCall::execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    if (!ctx->isOk()) {
        return;
    }
    auto path = request->getPath();
    checkRequestPath(ctx, path);
    if (!ctx->isOk()) {
        return;
    }
    request->setPath(path);
    request->prepareRequest();
    wfsRunInnerCall(*this, ctx, request, response);
}
