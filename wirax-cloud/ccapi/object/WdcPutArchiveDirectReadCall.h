#pragma once

#include <memory>

#include "wirax-store/core/WdoPutArchiveDirectReadCall.h"

// Switches a bucket's archive direct read on or off (Kvy only; an S3-dialect store answers
// 4001 and sends nothing). Result: whether the setting was stored.
class WdcPutArchiveDirectReadCall : public WdoPutArchiveDirectReadCall {
public:
    using WdoPutArchiveDirectReadCall::WdoPutArchiveDirectReadCall;

    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
