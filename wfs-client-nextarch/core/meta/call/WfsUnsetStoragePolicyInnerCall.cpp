#include "wfs-client-nextarch/core/meta/call/WfsUnsetStoragePolicyInnerCall.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallFrame.h"

WfsUnsetStoragePolicyInnerCall::WfsUnsetStoragePolicyInnerCall(std::shared_ptr<WfsHttpOptions> options)
    : WfsHttpBaseCall(std::move(options)),
      request(std::make_shared<WfsUnsetStoragePolicyInnerRequest>()),
      response(std::make_shared<WfsUnsetStoragePolicyInnerResponse>()) {
    initRequestWithOptions(request);
}

void WfsUnsetStoragePolicyInnerCall::execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    WfsInnerCallFrame::Lines lines;
    lines.before = "unsetStoragePolicy path ";
    lines.success = "Successfully unsetStoragePolicy path ";
    lines.failure = "Failed to unsetStoragePolicy path ";
    auto path = request->getPath();
    WfsInnerCallFrame::run(*this, ctx, request, response, lines, &path, [&]() {
        request->setPath(path);
        request->prepareRequest();
    });
}
