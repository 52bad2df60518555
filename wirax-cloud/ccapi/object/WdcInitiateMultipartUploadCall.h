#pragma once

#include <memory>

#include "wirax-store/core/WdoInitiateMultipartUploadCall.h"

// Opens a multipart upload in either dialect. The result names the bucket and key of the
// request and the store's upload id; a failure clears it.
class WdcInitiateMultipartUploadCall : public WdoInitiateMultipartUploadCall {
public:
    using WdoInitiateMultipartUploadCall::WdoInitiateMultipartUploadCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
