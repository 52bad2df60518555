/*
 * Turns wdcReadRefusal's verdict on a failed no-overwrite write into two decisions: whether the
 * key has to be read, and, when that read settles nothing, whether the status in ctx is replaced.
 * Both read the verdict anew from ctx, so they need the same storedBefore and a ctx that still
 * holds the write's own failure.
 */
#include "wirax-cloud/core/object/WdcConditionalWrite.h"

#include "wirax-cloud/ccapi/common/WdcObjectStatus.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/WdcObjectIdentity.h"
#include "wirax-store/core/WdoStatus.h"

bool wdcConditionalWriteNeedsReading(WdcStoreHandleCtx& ctx, bool storedBefore) {
    // Each verdict is listed and there is no default, so compilers that check enum switches can
    // report a verdict added later.
    switch (wdcReadRefusal(ctx, storedBefore)) {
        case WdcWriteRefusal::NothingStored:
        case WdcWriteRefusal::KeyTaken:
            return false;
        case WdcWriteRefusal::TakenWhenSentAgain:
        case WdcWriteRefusal::Unclear:
            break;
    }
    return true;
}

std::shared_ptr<WdcObjectStatus> wdcUnsettledWriteStatus(const std::string& what, const std::string& why) {
    return std::make_shared<WdcObjectStatus>(WdoCode::IOError,
                                             std::make_shared<std::string>(what + ": outcome unknown, " + why));
}

void wdcLeaveUnsettled(WdcStoreHandleCtx& ctx, bool storedBefore, const std::string& what, const std::string& why) {
    if (wdcReadRefusal(ctx, storedBefore) != WdcWriteRefusal::TakenWhenSentAgain) return;
    ctx.setStatus(wdcUnsettledWriteStatus(what, why));
}
