#pragma once

#include <memory>

#include "wirax-store/core/WdoCopyCall.h"

// copy of the object store: the file or directory at the source path copied to the
// destination path of the same bucket (4131 for two buckets, nothing sent), through the
// path copy with the source kept. Not bound to a stream: an asynchronous run is a
// background task of its own. The result is true only after success.
class WdcCopyCall : public WdoCopyCall {
public:
    using WdoCopyCall::WdoCopyCall;

    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
