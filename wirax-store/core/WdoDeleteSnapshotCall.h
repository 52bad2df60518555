/*
 * Pairs WdoDeleteSnapshotOptions with a bool result and adds no state or behaviour to
 * WdoAsyncCall.
 */
#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"

class WdoDeleteSnapshotCall : public WdoAsyncCall<WdoDeleteSnapshotCall, WdoDeleteSnapshotOptions, bool> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
