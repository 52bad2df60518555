/*
 * Binds WdoSetMetaOptions to a bool result, adding no state to WdoAsyncCall.
 */
#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"

class WdoSetMetaCall : public WdoAsyncCall<WdoSetMetaCall, WdoSetMetaOptions, bool> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
