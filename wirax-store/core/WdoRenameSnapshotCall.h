/*
 * Names WdoRenameSnapshotOptions as the input and bool as the result of a WdoAsyncCall.
 */
#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"

class WdoRenameSnapshotCall : public WdoAsyncCall<WdoRenameSnapshotCall, WdoRenameSnapshotOptions, bool> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
