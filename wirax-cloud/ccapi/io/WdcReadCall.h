#pragma once

#include <memory>

#include "wirax-store/core/WdoReadCall.h"

// Reads from the stream's position: exactly the length with the read-fully flag (result =
// the length once the handle is OK), else what the reader gives (its count in result).
// A stream opened for writing is refused (4120) and the result kept.
class WdcReadCall : public WdoReadCall {
public:
    using WdoReadCall::WdoReadCall;

    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
