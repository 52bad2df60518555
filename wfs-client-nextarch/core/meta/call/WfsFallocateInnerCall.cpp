#include "wfs-client-nextarch/core/meta/call/WfsFallocateInnerCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"

void WfsFallocateInnerCall::execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    const int32_t flag = request->getFlag();
    WfsInnerCallFrame::Lines lines;
    lines.before = "Falocate for ";
    lines.success = "Successfully fallocate ";
    lines.failure = "Failed to NS META Fallocate for ";
    lines.suffix = " offset " + std::to_string(request->getOffset()) + " length " +
                   std::to_string(request->getLength()) + " flag " + std::to_string(flag);
    lines.check = [&](WfsInnerCallFrame::Lines&) {
        if ((flag & UNSUPPORTED) != 0) {
            ctx->setWfsStatus(
                std::make_shared<WfsStatus>(WfsCode::NotImplemented, "Not supported flag " + std::to_string(flag), ""));
            return false;
        }
        if ((flag & (KEEP_SIZE | PUNCH_HOLE)) == PUNCH_HOLE) {
            ctx->setWfsStatus(std::make_shared<WfsStatus>(WfsCode::NotImplemented,
                                                          "PUNCH_HOLE flag should be used with KEEP_SIZE flag", ""));
            return false;
        }
        return true;
    };
    runPath(ctx, lines);
}
