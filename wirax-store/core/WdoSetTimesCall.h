/*
 * Binds WdoSetTimesOptions to a bool result through WdoAsyncCall's inherited constructors.
 */
#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"

class WdoSetTimesCall : public WdoAsyncCall<WdoSetTimesCall, WdoSetTimesOptions, bool> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
