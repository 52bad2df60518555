#pragma once

#include <memory>
#include <vector>

#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"
#include "wirax-store/core/WdoBatchTasks.h"

// The request of renameBatch: the request token (left out when empty) and the rename tasks in send
// order.
class WfsRenameBatchInnerRequest : public WfsHttpRequest {
public:
    WfsRenameBatchInnerRequest();

    void prepareRequest();
    // A new task at the end of the list; the strings are kept, not copied.
    void addTask(StringPtr srcPath, StringPtr dstPath) {
        taskList->push_back(
            std::make_shared<WdoRenameBatchTask>(WdoRenameBatchTask{std::move(srcPath), std::move(dstPath)}));
    }
    const StringPtr& getRequestToken() const { return requestToken; }
    void setRequestToken(StringPtr v) { requestToken = std::move(v); }
    const std::shared_ptr<std::vector<std::shared_ptr<WdoRenameBatchTask>>>& getTaskList() const { return taskList; }
    void setTaskList(std::shared_ptr<std::vector<std::shared_ptr<WdoRenameBatchTask>>> v) { taskList = std::move(v); }

private:
    StringPtr requestTokenName;
    StringPtr taskListName;
    StringPtr requestToken = std::make_shared<std::string>();
    std::shared_ptr<std::vector<std::shared_ptr<WdoRenameBatchTask>>> taskList =
        std::make_shared<std::vector<std::shared_ptr<WdoRenameBatchTask>>>();
};
