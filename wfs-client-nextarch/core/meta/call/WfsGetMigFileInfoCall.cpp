#include "wfs-client-nextarch/core/meta/call/WfsGetMigFileInfoCall.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallFrame.h"

WfsGetMigFileInfoCall::WfsGetMigFileInfoCall(std::shared_ptr<WfsHttpOptions> options)
    : WfsHttpBaseCall(std::move(options)),
      request(std::make_shared<WfsGetMigFileInfoRequest>()),
      response(std::make_shared<WfsGetMigFileInfoResponse>()) {
    initRequestWithOptions(request);
}

void WfsGetMigFileInfoCall::execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    WfsInnerCallFrame::Lines lines;
    lines.before = "getMigFileInfo path ";
    lines.success = "Successfully getMigFileInfo path ";
    lines.failure = "Failed to getMigFileInfo path ";
    lines.parseWarning = "execute failed to parse xml";
    lines.checkAfterPrepare = true;
    auto path = request->getPath();
    WfsInnerCallFrame::run(*this, ctx, request, response, lines, &path, [&]() {
        request->setPath(path);
        request->prepareRequest();
    });
}
