#pragma once

#include <memory>
#include <string>

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallOf.h"

// The run of a batch RPC with one task per path: every task's path is checked and the
// request sends a new list holding the standard forms (the caller's records stay as they
// were). One task with a missing, empty or invalid path stops the call before anything is
// sent. The details of the answer name their task by its position in the list.
template <class Request, class Response>
class WfsBatchTaskCall : public WfsInnerCallOf<Request, Response> {
public:
    using WfsInnerCallOf<Request, Response>::WfsInnerCallOf;
    using TaskList = typename Request::TaskList;

    void setRequestToken(const std::shared_ptr<std::string>& token) { this->request->setRequestToken(token); }
    auto getResult() const { return this->response->getResult(); }

protected:
    void run(std::shared_ptr<WfsStoreHandleCtx>& ctx, const std::string& op) {
        WfsInnerCallFrame::Lines lines;
        lines.before = op + " with taskList size ";
        lines.success = "Successfully " + op;
        lines.failure = "Failed to NS META " + op;
        lines.check = [&](WfsInnerCallFrame::Lines& own) {
            auto checked = std::make_shared<TaskList>();
            for (const auto& task : *this->request->getTaskList()) {
                if (!task) continue;
                auto path = task->path;
                if (!WfsInnerCallFrame::checkPath(*this, ctx, path, "Failed to checkSrcPath")) return false;
                auto copy = std::make_shared<typename TaskList::value_type::element_type>(*task);
                copy->path = path;
                checked->push_back(std::move(copy));
            }
            this->request->setTaskList(checked);
            own.before += std::to_string(checked->size());
            return true;
        };
        this->runWithoutPath(ctx, lines);
    }
};
