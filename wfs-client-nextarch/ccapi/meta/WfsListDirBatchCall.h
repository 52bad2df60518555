#pragma once

#include <memory>
#include <string>
#include <vector>

#include "wfs-common-nextarch/ccapi/WfsBatchJobResults.h"
#include "wirax-store/core/WdoBatchJobResults.h"
#include "wirax-store/core/WdoListDirBatchCall.h"

class WdoPath;
class WdoStoreHandleCtx;

// Submits a batch job listing many directories of one bucket (listDirBatch); the result is
// the job's first page, every entry a store-layer status with its full path.
class WfsListDirBatchCall : public WdoListDirBatchCall {
public:
    using WdoListDirBatchCall::WdoListDirBatchCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;

    // The store-layer form of a page of the job's answer; urls[i] is the resolved URL of
    // task i. A task with entries whose number names no task fails the whole page (30004
    // "Invalid taskNo <n>" on ctx, null). The entries of answer get their full paths.
    static std::shared_ptr<WdoListDirBatchResult> convert(const std::shared_ptr<WdoStoreHandleCtx>& ctx,
                                                          const std::vector<std::shared_ptr<WdoPath>>& urls,
                                                          const std::shared_ptr<WfsListDirBatchResult>& answer);

    using Entries = std::vector<std::shared_ptr<WfsFileStatus>>;
    // Joins each entry's name to dir in place (an empty name stands for dir itself); null
    // when entries is null.
    static std::shared_ptr<Entries> getDirectoryListing(const std::shared_ptr<std::string>& dir,
                                                        const std::shared_ptr<Entries>& entries);
};
