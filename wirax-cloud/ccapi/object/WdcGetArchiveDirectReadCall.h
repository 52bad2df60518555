#pragma once

#include <memory>

#include "wirax-store/core/WdoGetArchiveDirectReadCall.h"

// Reads a bucket's archive-direct-read setting (Kvy only; an S3-dialect store answers 4001
// and sends nothing). Result: the setting, false also after a failure.
class WdcGetArchiveDirectReadCall : public WdoGetArchiveDirectReadCall {
public:
    using WdoGetArchiveDirectReadCall::WdoGetArchiveDirectReadCall;

    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
