#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoObjectOptionRecords.h"

class WdoUploadPartResult;

class WdoUploadPartCall
    : public WdoAsyncCall<WdoUploadPartCall, WdoUploadPartOptions, std::shared_ptr<WdoUploadPartResult>> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
