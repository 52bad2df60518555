#include "wirax-cloud/ccapi/meta/WdcMetaOperation.h"

#include <type_traits>

#include "wirax-cloud/ccapi/meta/WdcGetFileStatusCall.h"

namespace {

// The path operation of the object store behind a slot, or empty while it has none.
template <class Call, class Options>
std::shared_ptr<Call> makeMetaCall(std::shared_ptr<Options> options) {
    if constexpr (std::is_same_v<Call, WdoGetFileStatusCall>) {
        return std::make_shared<WdcGetFileStatusCall>(std::move(options));
    } else {
        return nullptr;
    }
}

}  // namespace

#define WDC_META_DEFINE_CALL(op, Op, ...)                                                                  \
    std::shared_ptr<Wdo##Op##Call> WdcMetaOperation::op##Call(std::shared_ptr<WdoStoreHandleCtx> ctx,      \
                                                              std::shared_ptr<Wdo##Op##Options> options) { \
        auto call = makeMetaCall<Wdo##Op##Call>(std::move(options));                                       \
        if (!call) {                                                                                       \
            refuse(ctx, #op);                                                                              \
        }                                                                                                  \
        return call;                                                                                       \
    }

#define WDC_META_SKIP_CALL(op, Op, words)

WDO_META_OPERATIONS(WDC_META_DEFINE_CALL, WDC_META_SKIP_CALL)
