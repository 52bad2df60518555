#pragma once

#include "wfs-client-nextarch/core/meta/call/WfsBatchTaskRequest.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wirax-store/core/WdoBatchTasks.h"

class WfsListDirectoryBatchInnerRequest : public WfsBatchTaskRequest<WdoListDirBatchTask> {
public:
    WfsListDirectoryBatchInnerRequest() : WfsBatchTaskRequest(WfsConstant::REQUEST_TYPE_LIST_DIRECTORY_BATCH) {}
};
