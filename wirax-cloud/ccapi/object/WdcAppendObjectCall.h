#pragma once

#include <memory>

#include "wirax-store/core/WdoAppendObjectCall.h"

// One AppendObject at a position of an appendable object, Kvy dialect only (an S3 store
// answers 4001 and sends nothing, leaving the result as it was). Without a body string the
// body is copied once from the caller's bytes into the record, where later runs find it.
// A failed exchange clears the result.
class WdcAppendObjectCall : public WdoAppendObjectCall {
public:
    using WdoAppendObjectCall::WdoAppendObjectCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
