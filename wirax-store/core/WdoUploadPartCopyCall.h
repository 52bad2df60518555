#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoObjectOptionRecords.h"

class WdoUploadPartCopyResult;

class WdoUploadPartCopyCall
    : public WdoAsyncCall<WdoUploadPartCopyCall, WdoUploadPartCopyOptions, std::shared_ptr<WdoUploadPartCopyResult>> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
