/*
 * Ties WdoRecoverLeaseOptions to a bool result, inheriting WdoAsyncCall's constructors and adding
 * no members.
 */
#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"

class WdoRecoverLeaseCall : public WdoAsyncCall<WdoRecoverLeaseCall, WdoRecoverLeaseOptions, bool> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
