#include "wfs-client-nextarch/core/meta/call/WfsMkdirsInnerCall.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallFrame.h"

WfsMkdirsInnerCall::WfsMkdirsInnerCall(std::shared_ptr<WfsHttpOptions> options)
    : WfsHttpBaseCall(std::move(options)),
      request(std::make_shared<WfsMkdirsInnerRequest>()),
      response(std::make_shared<WfsMkdirsInnerResponse>()) {
    initRequestWithOptions(request);
}

void WfsMkdirsInnerCall::execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    WfsInnerCallFrame::Lines lines;
    lines.before = "mkdirs ";
    lines.success = "Successfully mkdirs ";
    lines.failure = "Failed to mkdirs ";
    auto path = request->getPath();
    WfsInnerCallFrame::run(*this, ctx, request, response, lines, &path, [&]() {
        request->setPath(path);
        request->prepareRequest();
    });
}
