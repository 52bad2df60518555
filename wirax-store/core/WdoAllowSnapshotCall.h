/*
 * Carries allow-snapshot options into a background run and keeps its bool result, which starts
 * false.
 */
#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"

class WdoAllowSnapshotCall : public WdoAsyncCall<WdoAllowSnapshotCall, WdoAllowSnapshotOptions, bool> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
