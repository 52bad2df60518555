#pragma once

#include <memory>

#include "wirax-store/core/WdoGetContentSummaryCall.h"

class WdoStoreHandleCtx;

// The totals below a path (getContentSummary), from the service or counted by the client,
// as the store's "content.summary.servermode.enable" says unless the request's
// "WDO_GET_CONTENT_SUMMARY_OPTS_SERVER_MODE" says otherwise. Only recursive summaries
// exist: a request for a non-recursive one is refused (4001).
class WfsGetContentSummaryCall : public WdoGetContentSummaryCall {
public:
    using WdoGetContentSummaryCall::WdoGetContentSummaryCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
