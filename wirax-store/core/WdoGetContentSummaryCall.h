/*
 * Yields a shared WdoContentSummary, declared here as a struct and left incomplete, so users
 * include its definition.
 */
#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"

struct WdoContentSummary;

class WdoGetContentSummaryCall
    : public WdoAsyncCall<WdoGetContentSummaryCall, WdoGetContentSummaryOptions, std::shared_ptr<WdoContentSummary>> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
