#pragma once

#include <memory>

#include "wirax-store/core/WdoListMultipartUploadsCall.h"

// One page of the multipart uploads in progress under a prefix, either dialect.
class WdcListMultipartUploadsCall : public WdoListMultipartUploadsCall {
public:
    using WdoListMultipartUploadsCall::WdoListMultipartUploadsCall;

    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
