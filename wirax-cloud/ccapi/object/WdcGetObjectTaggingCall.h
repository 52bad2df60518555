#pragma once

#include <memory>

#include "wirax-store/core/WdoGetObjectTaggingCall.h"

// Reads the tag set of one object (empty for an object without tags); a failure clears the result. Kvy dialect only: an
// S3 store answers 4001, sends nothing and leaves the result as it was.
class WdcGetObjectTaggingCall : public WdoGetObjectTaggingCall {
public:
    using WdoGetObjectTaggingCall::WdoGetObjectTaggingCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
