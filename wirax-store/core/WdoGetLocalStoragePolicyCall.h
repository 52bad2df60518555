/*
 * Yields the policy as a bare int8_t, which streams print as a character unless it is widened
 * first.
 */
#pragma once

#include <cstdint>
#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"

class WdoGetLocalStoragePolicyCall
    : public WdoAsyncCall<WdoGetLocalStoragePolicyCall, WdoGetLocalStoragePolicyOptions, int8_t> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
