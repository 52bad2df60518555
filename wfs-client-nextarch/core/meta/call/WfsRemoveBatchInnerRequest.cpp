#include "wfs-client-nextarch/core/meta/call/WfsRemoveBatchInnerRequest.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallConstant.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wfs-common-nextarch/core/xml/WfsRequestXml.h"

WfsRemoveBatchInnerRequest::WfsRemoveBatchInnerRequest()
    : requestTokenName(std::make_shared<std::string>("requestToken")),
      taskListName(std::make_shared<std::string>("taskList")) {
    addQueryParam(NS_DFS, std::make_shared<std::string>());
    requestType = std::make_shared<std::string>(WfsConstant::REQUEST_TYPE_REMOVE_BATCH);
}

void WfsRemoveBatchInnerRequest::prepareRequest() {
    initRequestXml(requestType);
    const auto& xml = getRequestXml();
    xml->addRequestParameter(requestTokenName, requestToken);
    xml->addRequestParameter(taskListName, taskList);
    setBody(xml->getXmlString());
}
