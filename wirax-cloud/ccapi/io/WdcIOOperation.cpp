/*
 * Turns the slots of the IO table into the object store's concrete stream calls. WDO_IO_OPERATIONS
 * generates one factory function per listed operation, and each lets makeIOCall pick the class
 * that derives from the wanted call type. Nothing is opened or read here: the returned call only
 * carries its options until it is executed.
 */
#include "wirax-cloud/ccapi/io/WdcIOOperation.h"

#include <type_traits>

#include "wirax-cloud/ccapi/io/WdcCopyCall.h"
#include "wirax-cloud/ccapi/io/WdcOpenCall.h"
#include "wirax-cloud/ccapi/io/WdcPreadCall.h"
#include "wirax-cloud/ccapi/io/WdcPreadvCall.h"
#include "wirax-cloud/ccapi/io/WdcReadCall.h"
#include "wirax-cloud/ccapi/io/WdcSeekCall.h"
#include "wirax-cloud/ccapi/io/WdcStreamStateCalls.h"
#include "wirax-cloud/ccapi/io/WdcTellCall.h"
#include "wirax-cloud/ccapi/io/WdcWriteCall.h"

namespace {

// The choice falls at compile time. For a class that does not derive from Call the first branch is
// discarded, so make_shared is not instantiated with options that class could not take.
template <class Call, class Made, class Options>
bool makeIf(std::shared_ptr<Options>& options, std::shared_ptr<Call>& call) {
    if constexpr (std::is_base_of_v<Call, Made>) {
        call = std::make_shared<Made>(std::move(options));
        return true;
    } else {
        return false;
    }
}

// The stream call of the object store behind a slot, or empty while it has none.
template <class Call, class Options>
std::shared_ptr<Call> makeIOCall(std::shared_ptr<Options> options) {
    std::shared_ptr<Call> call;
    // The || chain stops at the first match. options is moved from only in the matching step, so
    // the steps before it leave it intact. A new call class has to be added here, or its slot is
    // refused.
    makeIf<Call, WdcOpenCall>(options, call) || makeIf<Call, WdcReadCall>(options, call) ||
        makeIf<Call, WdcPreadCall>(options, call) || makeIf<Call, WdcPreadvCall>(options, call) ||
        makeIf<Call, WdcWriteCall>(options, call) || makeIf<Call, WdcSeekCall>(options, call) ||
        makeIf<Call, WdcTellCall>(options, call) || makeIf<Call, WdcCopyCall>(options, call) ||
        makeIf<Call, WdcCloseCall>(options, call) || makeIf<Call, WdcFlushCall>(options, call) ||
        makeIf<Call, WdcGetFileLengthCall>(options, call) || makeIf<Call, WdcGetFinalizeReplyCall>(options, call);
    return call;
}

}  // namespace

#define WDC_IO_DEFINE_CALL(op, Op, ...)                                                                  \
    std::shared_ptr<Wdo##Op##Call> WdcIOOperation::op##Call(std::shared_ptr<WdoStoreHandleCtx> ctx,      \
                                                            std::shared_ptr<Wdo##Op##Options> options) { \
        auto call = makeIOCall<Wdo##Op##Call>(std::move(options));                                       \
        if (!call) {                                                                                     \
            refuse(ctx, #op);                                                                            \
        }                                                                                                \
        return call;                                                                                     \
    }

// Expands to nothing: operations the list passes to this macro get no definition here, matching
// the empty WDC_IO_INHERIT_CALL in the header.
#define WDC_IO_SKIP_CALL(op, Op, words)

WDO_IO_OPERATIONS(WDC_IO_DEFINE_CALL, WDC_IO_SKIP_CALL)

std::shared_ptr<WdoGetFinalizeReplyCall> WdcIOOperation::getFinalizeReplyCall(
    std::shared_ptr<WdoStoreHandleCtx>, std::shared_ptr<WdoGetFinalizeReplyOptions> options) {
    return std::make_shared<WdcGetFinalizeReplyCall>(std::move(options));
}
