/*
 * Yields one shared WdoFileStatus; the header with its fields must be included by whoever reads
 * them.
 */
#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"

struct WdoFileStatus;

class WdoGetFileStatusCall
    : public WdoAsyncCall<WdoGetFileStatusCall, WdoGetFileStatusOptions, std::shared_ptr<WdoFileStatus>> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
