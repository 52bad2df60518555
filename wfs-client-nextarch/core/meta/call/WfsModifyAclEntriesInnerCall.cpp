#include "wfs-client-nextarch/core/meta/call/WfsModifyAclEntriesInnerCall.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallFrame.h"

WfsModifyAclEntriesInnerCall::WfsModifyAclEntriesInnerCall(std::shared_ptr<WfsHttpOptions> options)
    : WfsHttpBaseCall(std::move(options)),
      request(std::make_shared<WfsModifyAclEntriesInnerRequest>()),
      response(std::make_shared<WfsModifyAclEntriesInnerResponse>()) {
    initRequestWithOptions(request);
}

void WfsModifyAclEntriesInnerCall::execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    WfsInnerCallFrame::Lines lines;
    lines.before = "ModifyAclEntries path ";
    lines.success = "Successfully ModifyAclEntries path ";
    lines.failure = "Failed to ModifyAclEntries path ";
    auto path = request->getPath();
    WfsInnerCallFrame::run(*this, ctx, request, response, lines, &path, [&]() {
        request->setPath(path);
        request->prepareRequest();
    });
}
