#pragma once

#include <memory>

#include "wirax-store/core/WdoGetObjectMetaCall.h"

// The store's metadata request for one object: size, time, entity tag, version, storage
// class and CRC-64. Kvy dialect only: an S3 store answers 4001, sends nothing and leaves the
// result as it was. A failure clears the result.
class WdcGetObjectMetaCall : public WdoGetObjectMetaCall {
public:
    using WdoGetObjectMetaCall::WdoGetObjectMetaCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
