/*
 * Runs the calls that concern an open stream as a whole: close, flush, length and finalize reply.
 * Each takes the IO context from the handle and returns early without one, then works on the
 * writer or reader it holds. Close has the strictest order: queue drained, options applied, writer
 * closed, then reader.
 */
#include "wirax-cloud/ccapi/io/WdcStreamStateCalls.h"

#include <string>

#include "wirax-cloud/ccapi/common/WdcIOContext.h"
#include "wirax-cloud/core/io/WdcReader.h"
#include "wirax-cloud/core/io/WdcWriter.h"
#include "wirax-store/core/WdoMetricsService.h"
#include "wirax-store/core/WdoOperationOptions.h"
#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"

void WdcCloseCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    auto io = WdcIOContext::of(ctx);
    if (!io) {
        return;
    }
    // Calls queued before the close run before the stream goes; a background close is
    // already last in its queue and has stopped it.
    if (!hasCallback()) {
        io->drainQueue();
    }
    bool completeFile = true;
    if (options) {
        // Has to run before completeFile is read, because an option key can change that flag;
        // without a record the file is completed.
        wdoApplyOptionKeys(ctx, *options);
        completeFile = options->completeFile;
    }
    // The id is copied to a string before either side closes, so dropping the series afterwards
    // does not depend on what closing does to the context.
    const auto& id = io->streamUuid ? io->streamUuid : io->uuid;
    const std::string uuid = id ? *id : std::string();
    auto metrics = WdoStoreCore::getInstance().getMetricsService();
    auto closed = [&](WdoMetric counter) {
        if (!metrics) {
            return;
        }
        if (metrics->getMetricsLevel() > 0) {
            metrics->incCounter(WDO_METRICS_STATIC, wdoMetricName(counter), {}, 1);
        }
        // A stream without an id owns no series; an empty label would match another's.
        if (!uuid.empty()) {
            metrics->removeDynamicMetricsByLable("uuid", uuid);
        }
    };
    if (auto writer = io->writer) {
        writer->close(ctx, completeFile);
        // Runs ahead of the status check, so a failed close is counted too and still drops its
        // series.
        closed(kWriteCloseCounter);
        if (!ctx->isOk()) {
            result = false;
            return;
        }
    }
    if (auto reader = io->reader) {
        reader->close(ctx);
        closed(kReadCloseCounter);
        result = ctx->isOk();
        return;
    }
    result = true;
}

void WdcFlushCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    auto io = WdcIOContext::of(ctx);
    auto writer = io ? io->writerFor(ctx) : nullptr;
    if (!writer) {
        return;
    }
    writer->flush(ctx);
    if (ctx->isOk()) {
        result = true;
    }
}

void WdcGetFileLengthCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    auto io = WdcIOContext::of(ctx);
    if (!io) {
        return;
    }
    // The reader is taken straight from the context, without passing ctx to a lookup, so a write
    // stream gets -1 and no error.
    result = io->reader ? io->reader->getFileLength(ctx) : -1;
}

void WdcGetFinalizeReplyCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    auto io = WdcIOContext::of(ctx);
    auto writer = io ? io->writerFor(ctx) : nullptr;
    if (!writer) {
        return;
    }
    writer->getFinalizeReply(ctx, result);
}
