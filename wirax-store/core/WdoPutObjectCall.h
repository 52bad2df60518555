#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoObjectOptionRecords.h"

class WdoPutObjectResult;

class WdoPutObjectCall
    : public WdoAsyncCall<WdoPutObjectCall, WdoPutObjectOptions, std::shared_ptr<WdoPutObjectResult>> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
