#pragma once

#include <cstdint>
#include <memory>

#include "wirax-cloud/ccapi/common/WdcObjectStatus.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"

// The handle context of one object-store request: a store handle context that the object
// layer's helpers report into. An object inner call hands it the response's own status
// object, so what the response learns after the exchange (the bytes received, a failed
// check) is what the caller reads here. One request at a time.
class WdcStoreHandleCtx : public WdoStoreHandleCtx {
public:
    using WdoStoreHandleCtx::WdoStoreHandleCtx;
    // A fresh context whose OK status is an object status.
    WdcStoreHandleCtx() { setStatus(std::make_shared<WdcObjectStatus>()); }

    // The object length of the current status when it is an object status, otherwise 0;
    // after a successful get-object call, the number of bytes received.
    int64_t getLength() {
        auto status = std::dynamic_pointer_cast<WdcObjectStatus>(getStatus());
        return status ? status->length : 0;
    }
};
