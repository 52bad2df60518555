#pragma once

#include <memory>
#include <string>

#include "wfs-client-nextarch/core/meta/call/WfsBatchTaskCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsListDirectoryBatchInnerRequest.h"
#include "wfs-client-nextarch/core/meta/response/WfsListDirectoryBatchInnerResponse.h"

// The listing of each directory, as one batch job (listDirectoryBatch). Entry paths are
// the names the service sent, not joined with the directory.
class WfsListDirectoryBatchInnerCall
    : public WfsBatchTaskCall<WfsListDirectoryBatchInnerRequest, WfsListDirectoryBatchInnerResponse> {
public:
    using WfsBatchTaskCall::WfsBatchTaskCall;

    void addTask(std::shared_ptr<std::string> path, bool needLocation = false) {
        request->addTask(std::make_shared<WdoListDirBatchTask>(WdoListDirBatchTask{std::move(path), needLocation}));
    }
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) { run(ctx, "ListDirectoryBatch"); }
};
