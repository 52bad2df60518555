#pragma once

#include <memory>

#include "wirax-store/core/WdoDeleteObjectTaggingCall.h"

// Removes the tag set of one object; the result says whether the request succeeded. Kvy dialect only: an S3 store
// answers 4001, sends nothing and leaves the result as it was.
class WdcDeleteObjectTaggingCall : public WdoDeleteObjectTaggingCall {
public:
    using WdoDeleteObjectTaggingCall::WdoDeleteObjectTaggingCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
