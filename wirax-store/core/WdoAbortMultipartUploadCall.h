#pragma once

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoObjectOptionRecords.h"

class WdoAbortMultipartUploadCall
    : public WdoAsyncCall<WdoAbortMultipartUploadCall, WdoAbortMultipartUploadOptions, bool> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
