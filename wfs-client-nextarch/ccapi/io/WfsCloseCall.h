#pragma once

#include <memory>

#include "wirax-store/core/WdoCloseCall.h"
#include "wirax-store/core/metrics/WdoMetricCatalogue.h"

// Closes the writer, then the reader, after the stream's queue has run what it holds (a
// close run without a callback stops and drains the queue first, unless it runs on that
// queue). The close counters move with metrics on; the stream's "uuid" series go always.
// Result: false when a side failed to close. Reader and writer stay in the context.
class WfsCloseCall : public WdoCloseCall {
public:
    static constexpr WdoMetric kReadCloseCounter = WdoMetric::ReadStreamCloseCount;
    static constexpr WdoMetric kWriteCloseCounter = WdoMetric::WriteStreamCloseCount;

    using WdoCloseCall::WdoCloseCall;

    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
