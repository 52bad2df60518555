#include "wfs-client-nextarch/core/meta/call/WfsCreateMigFileInfoCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/core/meta/call/WfsInnerCallFrame.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-store/core/WdoFileStatus.h"

WfsCreateMigFileInfoCall::WfsCreateMigFileInfoCall(std::shared_ptr<WfsHttpOptions> options)
    : WfsHttpBaseCall(std::move(options)),
      request(std::make_shared<WfsCreateMigFileInfoRequest>()),
      response(std::make_shared<WfsCreateMigFileInfoResponse>()) {
    initRequestWithOptions(request);
}

void WfsCreateMigFileInfoCall::execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    WfsInnerCallFrame::Lines lines;
    lines.before = "CreateMigInfo ";
    lines.success = "Successfully createMigFileInfo ";
    lines.failure = "Failed to createMigFileInfo ";
    lines.checkAfterPrepare = true;
    auto path = request->getPath();
    WfsInnerCallFrame::run(*this, ctx, request, response, lines, &path, [&]() {
        // A body without the record, or with a record the service cannot read whole, would
        // leave what the service does with the path to chance.
        const auto& record = request->getFileStatus();
        if (!record || !record->permission) {
            LOG(WARNING) << "File Status is empty";
            ctx->setWfsStatus(std::make_shared<WfsStatus>(
                WfsCode::InvalidArgument,
                record ? "Migration info record without a permission" : "Missing migration info record"));
            return;
        }
        request->setPath(path);
        request->prepareRequest();
    });
}
