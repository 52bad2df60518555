#pragma once

#include <memory>
#include <string>

#include "wfs-client-nextarch/core/meta/call/WfsBatchTaskCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetFileInfoBatchInnerRequest.h"
#include "wfs-client-nextarch/core/meta/response/WfsGetFileInfoBatchInnerResponse.h"

// The file status of each path, as one batch job (getFileInfoBatch).
class WfsGetFileInfoBatchInnerCall
    : public WfsBatchTaskCall<WfsGetFileInfoBatchInnerRequest, WfsGetFileInfoBatchInnerResponse> {
public:
    using WfsBatchTaskCall::WfsBatchTaskCall;

    void addTask(std::shared_ptr<std::string> path) {
        request->addTask(std::make_shared<WdoGetFileStatusBatchTask>(WdoGetFileStatusBatchTask{std::move(path)}));
    }
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) { run(ctx, "GetFileInfoBatch"); }
};
