/*
 * Turns WdoGetBucketInfoOptions into a shared WdoBucketInfo, which callers must include themselves
 * to look inside.
 */
#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoObjectOptionRecords.h"

class WdoBucketInfo;

class WdoGetBucketInfoCall
    : public WdoAsyncCall<WdoGetBucketInfoCall, WdoGetBucketInfoOptions, std::shared_ptr<WdoBucketInfo>> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
