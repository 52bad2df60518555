#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "wfs-client-nextarch/core/http/WfsRequestParameter.h"
#include "wfs-client-nextarch/core/meta/call/WfsInnerCallConstant.h"
#include "wfs-common-nextarch/core/util/WfsUtil.h"

// The request of a batch RPC with one task per path: "requestToken" (a fresh UUID unless
// the caller sets one; left out when empty) and "taskList" (one "task" per record, its path
// percent-encoded; left out when there is no task).
template <class Task>
class WfsBatchTaskRequest : public WfsHttpRequest {
public:
    using TaskList = std::vector<std::shared_ptr<Task>>;

    explicit WfsBatchTaskRequest(const char* type) {
        addQueryParam(NS_DFS, std::make_shared<std::string>());
        requestType = std::make_shared<std::string>(type);
    }

    void addTask(std::shared_ptr<Task> task) { getTaskList()->push_back(std::move(task)); }
    void setTaskList(std::shared_ptr<TaskList> v) {
        taskListParameter_.set(v ? std::move(v) : std::make_shared<TaskList>());
    }
    const std::shared_ptr<TaskList>& getTaskList() const { return taskListParameter_.get(); }

    WFS_REQUEST_PARAMETER(StringPtr, getRequestToken, setRequestToken, "requestToken", WfsUtil::getUuid());

private:
    // Never null: addTask appends to it.
    WfsRequestParameter<std::shared_ptr<TaskList>> taskListParameter_{*this, "taskList", std::make_shared<TaskList>()};
};
