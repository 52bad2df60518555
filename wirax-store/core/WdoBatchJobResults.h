#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "wirax-store/core/WdoBatchJobResult.h"
#include "wirax-store/core/WdoContentSummary.h"
#include "wirax-store/core/WdoStatus.h"

struct WdoFileStatus;

// The outcome of one task of a batch job. status is code 0 for a task that succeeded.
struct WdoRenameBatchResultDetail {
    uint32_t taskNo = 0;
    std::shared_ptr<WdoStatus> status;
    bool result = false;
};

struct WdoRemoveBatchResultDetail {
    uint32_t taskNo = 0;
    std::shared_ptr<WdoStatus> status;
    bool result = false;
};

struct WdoGetContentSummaryBatchResultDetail {
    uint32_t taskNo = 0;
    std::shared_ptr<WdoStatus> status;
    std::shared_ptr<WdoContentSummary> summary;
};

struct WdoGetFileStatusBatchResultDetail {
    uint32_t taskNo = 0;
    std::shared_ptr<WdoStatus> status;
    std::shared_ptr<WdoFileStatus> fileStatus;  // only for a task that succeeded
};

struct WdoListDirBatchResultDetail {
    uint32_t taskNo = 0;
    std::shared_ptr<WdoStatus> status;
    // The directory's entries with their full paths; null for a task that failed.
    std::shared_ptr<std::vector<std::shared_ptr<WdoFileStatus>>> fileStatuses;
};

// A batch job's reply: the job fields and one detail per task, in reply order.
template <class Detail>
class WdoBatchResultOf : public WdoBatchJobResult {
public:
    using DetailList = std::vector<std::shared_ptr<Detail>>;
    std::shared_ptr<DetailList> resultList = std::make_shared<DetailList>();
};

using WdoRenameBatchResult = WdoBatchResultOf<WdoRenameBatchResultDetail>;
using WdoRemoveBatchResult = WdoBatchResultOf<WdoRemoveBatchResultDetail>;
using WdoGetContentSummaryBatchResult = WdoBatchResultOf<WdoGetContentSummaryBatchResultDetail>;
using WdoGetFileStatusBatchResult = WdoBatchResultOf<WdoGetFileStatusBatchResultDetail>;

// A class rather than an alias, so that the call family can name it before its definition.
class WdoListDirBatchResult : public WdoBatchResultOf<WdoListDirBatchResultDetail> {};
