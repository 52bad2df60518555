/*
 * Runs the setStoragePolicy call through WfsInnerCallFrame, with a check that refuses the root and
 * unknown policy ids. The check and the body step both read the local path, which run can change
 * through its address, so the tested path is also the one that is sent.
 */
#include "wfs-client-nextarch/core/meta/call/WfsSetStoragePolicyInnerCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/core/meta/call/WfsInnerCallFrame.h"

WfsSetStoragePolicyInnerCall::WfsSetStoragePolicyInnerCall(std::shared_ptr<WfsHttpOptions> options)
    : WfsHttpBaseCall(std::move(options)),
      request(std::make_shared<WfsSetStoragePolicyInnerRequest>()),
      response(std::make_shared<WfsSetStoragePolicyInnerResponse>()) {
    initRequestWithOptions(request);
}

void WfsSetStoragePolicyInnerCall::execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    WfsInnerCallFrame::Lines lines;
    lines.before = "setStoragePolicy path ";
    lines.success = "Successfully setStoragePolicy path ";
    lines.failure = "Failed to setStoragePolicy path ";
    const int policy = request->getStoragePolicy();
    auto path = request->getPath();
    lines.check = [&](WfsInnerCallFrame::Lines& own) {
        // The standard form is tested, so "//" or "/a/.." cannot set a policy on the root.
        if (*path == "/") {
            ctx->setWfsStatus(
                std::make_shared<WfsStatus>(WfsCode::InvalidArgument, "Should not set policy on root.", ""));
            return false;
        }
        // A result of 0 counts as an unknown id. The cast wraps negative values: a policy of -1 is
        // looked up as 255, while the message still prints -1.
        if (WfsStoreContext::convertWdoStoragePolicy(static_cast<uint8_t>(policy)) == 0) {
            ctx->setWfsStatus(std::make_shared<WfsStatus>(WfsCode::InvalidArgument,
                                                          "Invalid storage policy " + std::to_string(policy), ""));
            return false;
        }
        // Set only once both tests have passed, so a refused call does not get this suffix.
        own.suffix = " with storagePolicy: " + std::to_string(policy);
        return true;
    };
    WfsInnerCallFrame::run(*this, ctx, request, response, lines, &path, [&]() {
        request->setPath(path);
        request->prepareRequest();
    });
}
