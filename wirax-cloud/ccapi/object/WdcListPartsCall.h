#pragma once

#include <memory>

#include "wirax-store/core/WdoListPartsCall.h"

// One page of the parts of a multipart upload, either dialect; a fresh options record asks
// from the first part for up to 1000.
class WdcListPartsCall : public WdoListPartsCall {
public:
    using WdoListPartsCall::WdoListPartsCall;

    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
