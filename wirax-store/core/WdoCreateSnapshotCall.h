/*
 * Runs a snapshot creation in the background; its bool result is false until set.
 */
#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"

class WdoCreateSnapshotCall : public WdoAsyncCall<WdoCreateSnapshotCall, WdoCreateSnapshotOptions, bool> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
