#pragma once

#include <memory>

#include "wirax-store/core/WdoCloseCall.h"
#include "wirax-store/core/WdoFlushCall.h"
#include "wirax-store/core/WdoGetFileLengthCall.h"
#include "wirax-store/core/WdoGetFinalizeReplyCall.h"
#include "wirax-store/core/metrics/WdoMetricCatalogue.h"

// The object store's calls on an open stream as a whole. Run directly they act on the
// caller's thread; in the background they go through the stream's queue (the store layer's
// base), one at a time in order, and the result their run writes is the caller's.

// Closes the writer (completing the object unless the record's complete-file flag, or its
// "WDO_CLOSE_OPTS_IS_COMPLETE_FILE" key, says otherwise), then the reader. A close run
// without a callback first stops the stream's queue and lets what it holds run (a close
// running on that queue does not wait for itself). After each side's close its counter moves
// when metrics are on, and the stream's "uuid" series are dropped whatever the level.
// Result: false when the writer or the reader failed to close; true for a stream with
// neither. A failed writer close leaves the reader open.
class WdcCloseCall : public WdoCloseCall {
public:
    static constexpr WdoMetric kReadCloseCounter = WdoMetric::ReadStreamCloseCount;
    static constexpr WdoMetric kWriteCloseCounter = WdoMetric::WriteStreamCloseCount;

    using WdoCloseCall::WdoCloseCall;

    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};

// Flushes the writer; result true once flushed. A stream opened for reading is refused with
// 4120 (result false), so that no caller takes an unflushed stream for a flushed one.
class WdcFlushCall : public WdoFlushCall {
public:
    using WdoFlushCall::WdoFlushCall;

    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};

// The length of the object a read stream reads; -1, without an error, for a write stream.
class WdcGetFileLengthCall : public WdoGetFileLengthCall {
public:
    using WdoGetFileLengthCall::WdoGetFileLengthCall;

    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};

// What the writer reports about the written object; a read stream is refused with 4120 and
// the result stays empty.
class WdcGetFinalizeReplyCall : public WdoGetFinalizeReplyCall {
public:
    using WdoGetFinalizeReplyCall::WdoGetFinalizeReplyCall;

    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
