#pragma once

#include <memory>

#include "wirax-store/core/WdoAbortMultipartUploadCall.h"

// Discards an upload and its parts, in either dialect; the result says whether it did.
class WdcAbortMultipartUploadCall : public WdoAbortMultipartUploadCall {
public:
    using WdoAbortMultipartUploadCall::WdoAbortMultipartUploadCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
