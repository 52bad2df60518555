/*
 * Binds WdoSetStoragePolicyOptions to a bool result, with construction inherited from
 * WdoAsyncCall.
 */
#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"

class WdoSetStoragePolicyCall : public WdoAsyncCall<WdoSetStoragePolicyCall, WdoSetStoragePolicyOptions, bool> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
