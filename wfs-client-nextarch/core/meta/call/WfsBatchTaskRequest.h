#pragma once

#include <memory>
#include <vector>

#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"
#include "wfs-client-nextarch/core/meta/call/WfsInnerCallConstant.h"
#include "wfs-common-nextarch/core/util/WfsUtil.h"
#include "wfs-common-nextarch/core/xml/WfsRequestXml.h"

// The request of a batch RPC with one task per path: "requestToken" (a fresh UUID unless
// the caller sets one; left out when empty) and "taskList" (one "task" per record, its path
// percent-encoded; left out when there is no task).
template <class Task>
class WfsBatchTaskRequest : public WfsHttpRequest {
public:
    using TaskList = std::vector<std::shared_ptr<Task>>;

    explicit WfsBatchTaskRequest(const char* type)
        : requestTokenName(std::make_shared<std::string>("requestToken")),
          taskListName(std::make_shared<std::string>("taskList")),
          requestToken(WfsUtil::getUuid()),
          taskList(std::make_shared<TaskList>()) {
        addQueryParam(NS_DFS, std::make_shared<std::string>());
        requestType = std::make_shared<std::string>(type);
    }

    void prepareRequest() {
        initRequestXml(requestType);
        const auto& xml = getRequestXml();
        xml->addRequestParameter(requestTokenName, requestToken);
        xml->addRequestParameter(taskListName, taskList);
        setBody(xml->getXmlString());
    }
    void addTask(std::shared_ptr<Task> task) { taskList->push_back(std::move(task)); }
    const std::shared_ptr<TaskList>& getTaskList() const { return taskList; }
    void setTaskList(std::shared_ptr<TaskList> v) { taskList = v ? std::move(v) : std::make_shared<TaskList>(); }
    const StringPtr& getRequestToken() const { return requestToken; }
    void setRequestToken(StringPtr v) { requestToken = std::move(v); }

private:
    StringPtr requestTokenName;
    StringPtr taskListName;
    StringPtr requestToken;
    std::shared_ptr<TaskList> taskList;
};
