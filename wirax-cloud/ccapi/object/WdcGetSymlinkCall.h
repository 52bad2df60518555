#pragma once

#include <memory>

#include "wirax-store/core/WdoGetSymlinkCall.h"

// Reads a link object (the current version unless a version id is given); a failure clears
// the result. Kvy dialect only: an S3 store answers 4001, sends nothing and leaves the result
// as it was.
class WdcGetSymlinkCall : public WdoGetSymlinkCall {
public:
    using WdoGetSymlinkCall::WdoGetSymlinkCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
