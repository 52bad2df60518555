/*
 * Yields a shared WdoLockInfo for WdoGetLockOptions, with the type left incomplete in this header.
 */
#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"

class WdoLockInfo;

class WdoGetLockCall : public WdoAsyncCall<WdoGetLockCall, WdoGetLockOptions, std::shared_ptr<WdoLockInfo>> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
