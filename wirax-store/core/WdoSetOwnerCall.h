/*
 * Binds WdoSetOwnerOptions to a bool result; all behaviour comes from WdoAsyncCall.
 */
#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"

class WdoSetOwnerCall : public WdoAsyncCall<WdoSetOwnerCall, WdoSetOwnerOptions, bool> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
