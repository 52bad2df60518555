#pragma once

#include <memory>

#include "wirax-store/core/WdoCompleteMultipartUploadCall.h"

// Joins the listed parts of an upload into the object, in either dialect. A failure clears
// the result, also after an earlier success of the same call.
class WdcCompleteMultipartUploadCall : public WdoCompleteMultipartUploadCall {
public:
    using WdoCompleteMultipartUploadCall::WdoCompleteMultipartUploadCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
