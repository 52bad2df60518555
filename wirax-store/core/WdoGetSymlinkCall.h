/*
 * Yields a shared WdoGetSymlinkResult holding the link's own ETag and target, not the target
 * object's data.
 */
#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoObjectOptionRecords.h"

class WdoGetSymlinkResult;

class WdoGetSymlinkCall
    : public WdoAsyncCall<WdoGetSymlinkCall, WdoGetSymlinkOptions, std::shared_ptr<WdoGetSymlinkResult>> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
