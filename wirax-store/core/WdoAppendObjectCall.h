/*
 * Pairs the append options with a result pointer that stays null until a run fills it in.
 */
#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoObjectOptionRecords.h"

class WdoAppendObjectResult;

class WdoAppendObjectCall
    : public WdoAsyncCall<WdoAppendObjectCall, WdoAppendObjectOptions, std::shared_ptr<WdoAppendObjectResult>> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
