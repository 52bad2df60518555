#pragma once

#include <memory>
#include <vector>

#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"
#include "wirax-store/core/WdoBatchTasks.h"

// The request of removeBatch: the request token (left out when empty) and the remove tasks in send
// order.
class WfsRemoveBatchInnerRequest : public WfsHttpRequest {
public:
    WfsRemoveBatchInnerRequest();

    void prepareRequest();
    // A new task at the end of the list; the strings are kept, not copied.
    void addTask(StringPtr path, bool recursive) {
        taskList->push_back(std::make_shared<WdoRemoveBatchTask>(WdoRemoveBatchTask{std::move(path), recursive}));
    }
    const StringPtr& getRequestToken() const { return requestToken; }
    void setRequestToken(StringPtr v) { requestToken = std::move(v); }
    const std::shared_ptr<std::vector<std::shared_ptr<WdoRemoveBatchTask>>>& getTaskList() const { return taskList; }
    void setTaskList(std::shared_ptr<std::vector<std::shared_ptr<WdoRemoveBatchTask>>> v) { taskList = std::move(v); }

private:
    StringPtr requestTokenName;
    StringPtr taskListName;
    StringPtr requestToken = std::make_shared<std::string>();
    std::shared_ptr<std::vector<std::shared_ptr<WdoRemoveBatchTask>>> taskList =
        std::make_shared<std::vector<std::shared_ptr<WdoRemoveBatchTask>>>();
};
