/*
 * Starts an archive in the background from its options; the result pointer is null beforehand.
 */
#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"

class WdoArchiveResult;

class WdoArchiveCall : public WdoAsyncCall<WdoArchiveCall, WdoArchiveOptions, std::shared_ptr<WdoArchiveResult>> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
