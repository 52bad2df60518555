/*
 * Pairs WdoDisallowSnapshotOptions with a bool result, leaving construction and everything else to
 * WdoAsyncCall.
 */
#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"

class WdoDisallowSnapshotCall : public WdoAsyncCall<WdoDisallowSnapshotCall, WdoDisallowSnapshotOptions, bool> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
