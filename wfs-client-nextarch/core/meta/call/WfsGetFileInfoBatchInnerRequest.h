#pragma once

#include "wfs-client-nextarch/core/meta/call/WfsBatchTaskRequest.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wirax-store/core/WdoBatchTasks.h"

class WfsGetFileInfoBatchInnerRequest : public WfsBatchTaskRequest<WdoGetFileStatusBatchTask> {
public:
    WfsGetFileInfoBatchInnerRequest() : WfsBatchTaskRequest(WfsConstant::REQUEST_TYPE_GET_FILE_INFO_BATCH) {}
};
