#include "wfs-client-nextarch/ccapi/io/WfsCloseCall.h"

#include <string>

#include "wfs-client-nextarch/ccapi/common/WfsIOContext.h"
#include "wirax-store/core/WdoMetricsService.h"
#include "wirax-store/core/WdoReader.h"
#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"
#include "wirax-store/core/WdoWriter.h"

void WfsCloseCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    auto io = WfsIOContext::of(ctx);
    if (!io) {
        return;
    }
    const std::string uuid = io->uuid ? *io->uuid : std::string();
    // Calls queued before the close run before the stream goes; a background close is
    // already last in its queue and has stopped it.
    if (!hasCallback()) {
        io->drainQueue();
    }
    auto metrics = WdoStoreCore::getInstance().getMetricsService();
    auto closed = [&](WdoMetric counter) {
        if (metrics) {
            if (metrics->getMetricsLevel() > 0) {
                metrics->incCounter(WDO_METRICS_STATIC, wdoMetricName(counter), {}, 1);
            }
            metrics->removeDynamicMetricsByLable("uuid", uuid);
        }
    };
    if (auto writer = io->writer) {
        writer->close(ctx, true);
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
