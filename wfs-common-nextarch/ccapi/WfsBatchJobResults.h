#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "wfs-common-nextarch/ccapi/WfsFileStatus.h"
#include "wirax-store/core/WdoBatchJobResults.h"

struct WfsGetFileStatusBatchResultDetail {
    uint32_t taskNo = 0;
    std::shared_ptr<WdoStatus> status;
    std::shared_ptr<WfsFileStatus> fileStatus;
};

// One listing task; a task whose listing came in several pages holds them all, in order.
struct WfsListDirBatchResultDetail {
    uint32_t taskNo = 0;
    std::shared_ptr<WdoStatus> status;
    std::shared_ptr<std::vector<std::shared_ptr<WfsFileStatus>>> fileStatuses;
};

using WfsGetFileStatusBatchResult = WdoBatchResultOf<WfsGetFileStatusBatchResultDetail>;
using WfsListDirBatchResult = WdoBatchResultOf<WfsListDirBatchResultDetail>;
