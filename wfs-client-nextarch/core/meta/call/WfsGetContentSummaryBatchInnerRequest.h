/*
 * Binds the shared batch request to content summary tasks and the getContentSummaryBatch request
 * type.
 */
#pragma once

#include "wfs-client-nextarch/core/meta/call/WfsBatchTaskRequest.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wirax-store/core/WdoBatchTasks.h"

class WfsGetContentSummaryBatchInnerRequest : public WfsBatchTaskRequest<WdoGetContentSummaryBatchTask> {
public:
    WfsGetContentSummaryBatchInnerRequest()
        : WfsBatchTaskRequest(WfsConstant::REQUEST_TYPE_GET_CONTENT_SUMMARY_BATCH) {}
};
