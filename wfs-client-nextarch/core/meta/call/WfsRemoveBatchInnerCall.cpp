#include "wfs-client-nextarch/core/meta/call/WfsRemoveBatchInnerCall.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallFrame.h"

WfsRemoveBatchInnerCall::WfsRemoveBatchInnerCall(std::shared_ptr<WfsHttpOptions> options)
    : WfsHttpBaseCall(std::move(options)),
      request(std::make_shared<WfsRemoveBatchInnerRequest>()),
      response(std::make_shared<WfsRemoveBatchInnerResponse>()) {
    initRequestWithOptions(request);
}

void WfsRemoveBatchInnerCall::execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    WfsInnerCallFrame::Lines lines;
    lines.before = "RemoveBatch with taskList size ";
    lines.success = "Successfully RemoveBatch";
    lines.failure = "Failed to NS META RemoveBatch";
    lines.check = [&](WfsInnerCallFrame::Lines& own) {
        auto checked = std::make_shared<std::vector<std::shared_ptr<WdoRemoveBatchTask>>>();
        checked->reserve(request->getTaskList()->size());
        for (const auto& task : *request->getTaskList()) {
            if (!task) continue;
            auto path = task->path;
            if (!WfsInnerCallFrame::checkPath(*this, ctx, path, "Failed to checkSrcPath")) return false;
            checked->push_back(std::make_shared<WdoRemoveBatchTask>(WdoRemoveBatchTask{path, task->recursive}));
        }
        request->setTaskList(checked);
        own.before += std::to_string(checked->size());
        return true;
    };
    WfsInnerCallFrame::run(*this, ctx, request, response, lines, nullptr, [&]() { request->prepareRequest(); });
}
