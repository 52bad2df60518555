/*
 * Binds WdoRemoveOptions to a bool result; construction is inherited from WdoAsyncCall.
 */
#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"

class WdoRemoveCall : public WdoAsyncCall<WdoRemoveCall, WdoRemoveOptions, bool> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
