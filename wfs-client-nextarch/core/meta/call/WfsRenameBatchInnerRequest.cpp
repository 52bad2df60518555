#include "wfs-client-nextarch/core/meta/call/WfsRenameBatchInnerRequest.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallConstant.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wfs-common-nextarch/core/xml/WfsRequestXml.h"

WfsRenameBatchInnerRequest::WfsRenameBatchInnerRequest()
    : requestTokenName(std::make_shared<std::string>("requestToken")),
      taskListName(std::make_shared<std::string>("taskList")) {
    addQueryParam(NS_DFS, std::make_shared<std::string>());
    requestType = std::make_shared<std::string>(WfsConstant::REQUEST_TYPE_RENAME_BATCH);
}

void WfsRenameBatchInnerRequest::prepareRequest() {
    initRequestXml(requestType);
    const auto& xml = getRequestXml();
    xml->addRequestParameter(requestTokenName, requestToken);
    xml->addRequestParameter(taskListName, taskList);
    setBody(xml->getXmlString());
}
