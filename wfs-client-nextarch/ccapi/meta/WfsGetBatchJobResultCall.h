#pragma once

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "wirax-store/core/WdoGetBatchJobResultCall.h"

class WdoPath;
class WdoStoreHandleCtx;

// Fetches one page of the results of a batch job by job type, job id and continuation
// token (getBatchJobResult). Pages of file-status jobs come back in store-layer form, their
// task numbers mapped to the paths of the submitted task list, and pages of listing jobs
// through the listing batch's conversion; the other kinds as decoded.
class WfsGetBatchJobResultCall : public WdoGetBatchJobResultCall {
public:
    using WdoGetBatchJobResultCall::WdoGetBatchJobResultCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;

    // The resolved URL of each submitted task of class Task whose number the page names,
    // empty entries for the others; failures go to ctx.
    template <class Task>
    void getWfsPathList(const std::shared_ptr<WdoStoreHandleCtx>& ctx, const std::unordered_set<uint32_t>& taskNos,
                        std::vector<std::shared_ptr<WdoPath>>& urls);
};
