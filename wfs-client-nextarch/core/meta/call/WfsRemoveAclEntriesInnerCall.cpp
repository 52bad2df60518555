#include "wfs-client-nextarch/core/meta/call/WfsRemoveAclEntriesInnerCall.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallFrame.h"

WfsRemoveAclEntriesInnerCall::WfsRemoveAclEntriesInnerCall(std::shared_ptr<WfsHttpOptions> options)
    : WfsHttpBaseCall(std::move(options)),
      request(std::make_shared<WfsRemoveAclEntriesInnerRequest>()),
      response(std::make_shared<WfsRemoveAclEntriesInnerResponse>()) {
    initRequestWithOptions(request);
}

void WfsRemoveAclEntriesInnerCall::execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    WfsInnerCallFrame::Lines lines;
    lines.before = "RemoveAclEntries path ";
    lines.success = "Successfully RemoveAclEntries path ";
    lines.failure = "Failed to RemoveAclEntries path ";
    auto path = request->getPath();
    WfsInnerCallFrame::run(*this, ctx, request, response, lines, &path, [&]() {
        request->setPath(path);
        request->prepareRequest();
    });
}
