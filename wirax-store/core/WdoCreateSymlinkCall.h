/*
 * Runs a symlink creation in the background, with false as the result until set.
 */
#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"

class WdoCreateSymlinkCall : public WdoAsyncCall<WdoCreateSymlinkCall, WdoCreateSymlinkOptions, bool> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
