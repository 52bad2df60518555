#pragma once

#include <memory>
#include <vector>

#include "wfs-common-nextarch/ccapi/WfsBatchJobResults.h"
#include "wirax-store/core/WdoGetFileStatusBatchCall.h"

class WdoPath;
class WdoStoreHandleCtx;

// Submits a batch job asking the file statuses of many paths of one bucket
// (getFileStatusBatch); the result is the job's first page in store-layer form.
class WfsGetFileStatusBatchCall : public WdoGetFileStatusBatchCall {
public:
    using WdoGetFileStatusBatchCall::WdoGetFileStatusBatchCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;

    // The store-layer form of a page of the job's answer; urls[i] is the resolved URL of
    // task i. A successful task whose number names no task fails the whole page (30004
    // "Invalid taskNo <n>" on ctx, null); a failed task travels with its status only.
    static std::shared_ptr<WdoGetFileStatusBatchResult> convert(const std::shared_ptr<WdoStoreHandleCtx>& ctx,
                                                                const std::vector<std::shared_ptr<WdoPath>>& urls,
                                                                const std::shared_ptr<WfsGetFileStatusBatchResult>& answer);
};
