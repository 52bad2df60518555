#pragma once

#include <memory>

#include "wirax-store/core/WdoUploadPartCopyCall.h"

// Fills one part of a multipart upload with a copy of an object, or of a byte range of it
// (only with useRange), under the copy conditions that are non-empty; either dialect.
class WdcUploadPartCopyCall : public WdoUploadPartCopyCall {
public:
    using WdoUploadPartCopyCall::WdoUploadPartCopyCall;

    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
