#pragma once

#include <memory>

#include "wirax-store/core/WdoHeadObjectCall.h"

// One HeadObject in either dialect: size, time, entity tag, storage class, restore state, checksums and file meta of an
// object. A failure clears the result.
class WdcHeadObjectCall : public WdoHeadObjectCall {
public:
    using WdoHeadObjectCall::WdoHeadObjectCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
