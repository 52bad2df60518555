#pragma once

#include <memory>

#include "wirax-store/core/WdoUploadPartCall.h"

// Sends one numbered part of an upload in either dialect: the caller's memory (not copied)
// or a range of a local regular file; any other local path is refused before anything is
// sent. The run is a coroutine; execute waits for it on the calling thread. A failure
// clears the result.
class WdcUploadPartCall : public WdoUploadPartCall {
public:
    using WdoUploadPartCall::WdoUploadPartCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
    fluxcoro::coro::Lazy<void> lazyExecute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
