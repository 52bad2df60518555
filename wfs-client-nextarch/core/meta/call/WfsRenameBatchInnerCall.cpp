#include "wfs-client-nextarch/core/meta/call/WfsRenameBatchInnerCall.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallFrame.h"

WfsRenameBatchInnerCall::WfsRenameBatchInnerCall(std::shared_ptr<WfsHttpOptions> options)
    : WfsHttpBaseCall(std::move(options)),
      request(std::make_shared<WfsRenameBatchInnerRequest>()),
      response(std::make_shared<WfsRenameBatchInnerResponse>()) {
    initRequestWithOptions(request);
}

void WfsRenameBatchInnerCall::execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    WfsInnerCallFrame::Lines lines;
    lines.before = "RenameBatch with taskList size ";
    lines.success = "Successfully RenameBatch";
    lines.failure = "Failed to NS META RenameBatch";
    lines.check = [&](WfsInnerCallFrame::Lines& own) {
        auto checked = std::make_shared<std::vector<std::shared_ptr<WdoRenameBatchTask>>>();
        checked->reserve(request->getTaskList()->size());
        for (const auto& task : *request->getTaskList()) {
            if (!task) continue;
            auto src = task->srcPath;
            if (!WfsInnerCallFrame::checkPath(*this, ctx, src, "Failed to checkSrcPath")) return false;
            auto dst = task->dstPath;
            if (!WfsInnerCallFrame::checkPath(*this, ctx, dst, "Failed to checkDstPath")) return false;
            checked->push_back(std::make_shared<WdoRenameBatchTask>(WdoRenameBatchTask{src, dst}));
        }
        request->setTaskList(checked);
        own.before += std::to_string(checked->size());
        return true;
    };
    WfsInnerCallFrame::run(*this, ctx, request, response, lines, nullptr, [&]() { request->prepareRequest(); });
}
