/*
 * Runs the setQuota call through WfsInnerCallFrame, adding the quota values to the log texts.
 */
#include "wfs-client-nextarch/core/meta/call/WfsSetQuotaCall.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallFrame.h"

WfsSetQuotaCall::WfsSetQuotaCall(std::shared_ptr<WfsHttpOptions> options)
    : WfsHttpBaseCall(std::move(options)),
      request(std::make_shared<WfsSetQuotaRequest>()),
      response(std::make_shared<WfsSetQuotaResponse>()) {
    initRequestWithOptions(request);
}

void WfsSetQuotaCall::execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    WfsInnerCallFrame::Lines lines;
    lines.before = "set quota for path ";
    lines.success = "Successfully set quota for path ";
    lines.failure = "Failed to set quota  for path ";
    // Of the calls here that go through the frame, only this one sets this flag.
    lines.checkAfterPrepare = true;
    // Values never set show their default of -1: with only a namespace quota of 100 the suffix is
    // ", storageType -1, nsQuota 100, ssQuota -1".
    lines.suffix = ", storageType " + std::to_string(request->getStorageType()) + ", nsQuota " +
                   std::to_string(request->getNameSpace()) + ", ssQuota " + std::to_string(request->getStorageSpace());
    auto path = request->getPath();
    WfsInnerCallFrame::run(*this, ctx, request, response, lines, &path, [&]() {
        request->setPath(path);
        request->prepareRequest();
    });
}
