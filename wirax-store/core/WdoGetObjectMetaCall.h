/*
 * Yields the short WdoGetObjectMetaResult, which has no restore state, object kind or user
 * metadata, unlike WdoHeadObjectResult.
 */
#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoObjectOptionRecords.h"

class WdoGetObjectMetaResult;

class WdoGetObjectMetaCall
    : public WdoAsyncCall<WdoGetObjectMetaCall, WdoGetObjectMetaOptions, std::shared_ptr<WdoGetObjectMetaResult>> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
