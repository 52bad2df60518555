/*
 * Runs the setRootPolicy call through WfsInnerCallFrame after checking that the given URL names a
 * root. The URL is not a path within the file system, so it travels in its own request field and
 * the frame gets no path to work on.
 */
#include "wfs-client-nextarch/core/meta/call/WfsSetRootPolicyInnerCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/core/meta/call/WfsInnerCallFrame.h"
#include "wirax-base/core/WcomFastUrl.h"

WfsSetRootPolicyInnerCall::WfsSetRootPolicyInnerCall(std::shared_ptr<WfsHttpOptions> options)
    : WfsHttpBaseCall(std::move(options)),
      request(std::make_shared<WfsSetRootPolicyInnerRequest>()),
      response(std::make_shared<WfsSetRootPolicyInnerResponse>()) {
    initRequestWithOptions(request);
}

bool WfsSetRootPolicyInnerCall::isRootPath(const char* text) {
    // A null text is read as an empty one, so the URL object is not built from a null pointer.
    WcomFastUrl url(text == nullptr ? "" : text);
    return url.isValid() && url.getPath() == "/";
}

void WfsSetRootPolicyInnerCall::execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    WfsInnerCallFrame::Lines lines;
    lines.before = "setRootPolicy with root path ";
    lines.success = "Successfully setRootPolicy rootPath ";
    lines.failure = "Failed to setRootPolicy rootPath ";
    auto rootPath = request->getRootPath();
    // With no path given to run, the suffix is what puts the root path into the log texts.
    lines.suffix = WfsInnerCallFrame::shown(rootPath);
    lines.check = [&](WfsInnerCallFrame::Lines&) {
        // The null test must come first, because the pointer is dereferenced right after it.
        if (!rootPath || !isRootPath(rootPath->c_str())) {
            ctx->setWfsStatus(std::make_shared<WfsStatus>(
                WfsCode::InvalidArgument,
                WfsInnerCallFrame::shown(rootPath) + " is not a valid url, should use a path pointing to fs root.",
                ""));
            return false;
        }
        return true;
    };
    WfsInnerCallFrame::run(*this, ctx, request, response, lines, nullptr, [&]() { request->prepareRequest(); });
}
