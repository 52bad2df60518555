#pragma once

#include <memory>

#include "wirax-store/core/WdoListObjectsCall.h"

// One page of a marker-based listing in either dialect (the record's key is the prefix); the caller pages with the
// result's next marker. An answer that cannot be read fails the call. A failure clears the result.
class WdcListObjectsCall : public WdoListObjectsCall {
public:
    using WdoListObjectsCall::WdoListObjectsCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
