/*
 * Ties WdoSnapshotDiffOptions to a shared WdoSnapshotDiffReport, only declared here; code reading
 * the report needs its header.
 */
#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"

class WdoSnapshotDiffReport;

class WdoSnapshotDiffCall
    : public WdoAsyncCall<WdoSnapshotDiffCall, WdoSnapshotDiffOptions, std::shared_ptr<WdoSnapshotDiffReport>> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
