/*
 * Runs the setAcl call through the shared WfsInnerCallFrame. The constructor creates the request
 * and response and applies the options to the request; execute supplies the log texts, a check on
 * the entries and the step that builds the body. A refusal is reported through the status of the
 * handle.
 */
#include "wfs-client-nextarch/core/meta/call/WfsSetAclInnerCall.h"

#include <algorithm>

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/core/meta/call/WfsInnerCallFrame.h"
#include "wirax-store/core/WdoAclEntry.h"

WfsSetAclInnerCall::WfsSetAclInnerCall(std::shared_ptr<WfsHttpOptions> options)
    : WfsHttpBaseCall(std::move(options)),
      request(std::make_shared<WfsSetAclInnerRequest>()),
      response(std::make_shared<WfsSetAclInnerResponse>()) {
    initRequestWithOptions(request);
}

void WfsSetAclInnerCall::execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    WfsInnerCallFrame::Lines lines;
    lines.before = "set Acl path ";
    lines.success = "Successfully set Acl path ";
    lines.failure = "Failed to set Acl path ";
    lines.check = [&](WfsInnerCallFrame::Lines&) {
        // No entries at all would leave the path with no ACL: never sent by accident.
        const auto& spec = request->getAclSpec();
        // none_of is true for an empty list as well, so one test covers both cases: {} and {null,
        // null} are refused, while {null, entry} passes.
        if (!spec || std::none_of(spec->begin(), spec->end(), [](const auto& entry) { return entry != nullptr; })) {
            ctx->setWfsStatus(std::make_shared<WfsStatus>(WfsCode::InvalidArgument, "Empty acl spec", ""));
            return false;
        }
        return true;
    };
    auto path = request->getPath();
    WfsInnerCallFrame::run(*this, ctx, request, response, lines, &path, [&]() {
        // path is captured by reference, so what run leaves in it through &path is what the body
        // is built from.
        request->setPath(path);
        request->prepareRequest();
    });
}
