#pragma once

#include <memory>

#include "wirax-store/core/WdoPutSymlinkCall.h"

// Writes a link object pointing at another key of the bucket, optionally refusing to replace
// an object already there; a failure clears the result. Kvy dialect only: an S3 store
// answers 4001, sends nothing and leaves the result as it was.
class WdcPutSymlinkCall : public WdoPutSymlinkCall {
public:
    using WdoPutSymlinkCall::WdoPutSymlinkCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
