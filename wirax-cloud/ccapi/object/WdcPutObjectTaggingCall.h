#pragma once

#include <memory>

#include "wirax-store/core/WdoPutObjectTaggingCall.h"

// Replaces the tag set of one object with the record's pairs; the result says whether the request succeeded. Kvy
// dialect only: an S3 store answers 4001, sends nothing and leaves the result as it was.
class WdcPutObjectTaggingCall : public WdoPutObjectTaggingCall {
public:
    using WdoPutObjectTaggingCall::WdoPutObjectTaggingCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
