/*
 * Binds WdoSetLockOptions to a bool result and leaves construction to WdoAsyncCall.
 */
#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"

class WdoSetLockCall : public WdoAsyncCall<WdoSetLockCall, WdoSetLockOptions, bool> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
