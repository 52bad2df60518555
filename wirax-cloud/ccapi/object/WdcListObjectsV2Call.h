#pragma once

#include <memory>

#include "wirax-store/core/WdoListObjectsV2Call.h"

// One page of a continuation-token listing, either dialect. A page whose answer cannot be
// read fails the call, so no caller takes it for the end of the listing.
class WdcListObjectsV2Call : public WdoListObjectsV2Call {
public:
    using WdoListObjectsV2Call::WdoListObjectsV2Call;

    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
