#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "wfs-client-nextarch/core/http/WfsRequestParameter.h"
#include "wirax-store/core/WdoBatchTasks.h"

// The request of renameBatch: the request token (left out when empty) and the rename tasks in send
// order.
class WfsRenameBatchInnerRequest : public WfsHttpRequest {
public:
    using TaskList = std::vector<std::shared_ptr<WdoRenameBatchTask>>;

    WfsRenameBatchInnerRequest();

    // A new task at the end of the list; the strings are kept, not copied.
    void addTask(StringPtr srcPath, StringPtr dstPath) {
        getTaskList()->push_back(
            std::make_shared<WdoRenameBatchTask>(WdoRenameBatchTask{std::move(srcPath), std::move(dstPath)}));
    }

    WFS_REQUEST_PARAMETER(StringPtr, getRequestToken, setRequestToken, "requestToken", std::make_shared<std::string>());
    WFS_REQUEST_PARAMETER(std::shared_ptr<TaskList>, getTaskList, setTaskList, "taskList",
                          std::make_shared<TaskList>());
};
