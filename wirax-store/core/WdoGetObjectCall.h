/*
 * Yields a shared WdoGetObjectResult, whose dataView may point into the caller's buffer, which
 * must then outlive it.
 */
#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoObjectOptionRecords.h"

class WdoGetObjectResult;

class WdoGetObjectCall
    : public WdoAsyncCall<WdoGetObjectCall, WdoGetObjectOptions, std::shared_ptr<WdoGetObjectResult>> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
