#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "wfs-client-nextarch/core/http/WfsRequestParameter.h"
#include "wirax-store/core/WdoBatchTasks.h"

// The request of removeBatch: the request token (left out when empty) and the remove tasks in send
// order.
class WfsRemoveBatchInnerRequest : public WfsHttpRequest {
public:
    using TaskList = std::vector<std::shared_ptr<WdoRemoveBatchTask>>;

    WfsRemoveBatchInnerRequest();

    // A new task at the end of the list; the strings are kept, not copied.
    void addTask(StringPtr path, bool recursive) {
        getTaskList()->push_back(std::make_shared<WdoRemoveBatchTask>(WdoRemoveBatchTask{std::move(path), recursive}));
    }

    WFS_REQUEST_PARAMETER(StringPtr, getRequestToken, setRequestToken, "requestToken", std::make_shared<std::string>());
    WFS_REQUEST_PARAMETER(std::shared_ptr<TaskList>, getTaskList, setTaskList, "taskList",
                          std::make_shared<TaskList>());
};
