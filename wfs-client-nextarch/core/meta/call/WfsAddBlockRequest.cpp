#include "wfs-client-nextarch/core/meta/call/WfsAddBlockRequest.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallConstant.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wfs-common-nextarch/core/xml/WfsRequestXml.h"

WfsAddBlockRequest::WfsAddBlockRequest()
    : pathName(std::make_shared<std::string>("path")),
      previousName(std::make_shared<std::string>("previous")),
      fileIdName(std::make_shared<std::string>("fileId")),
      backendTypeName(std::make_shared<std::string>("backendType")),
      clientNameName(std::make_shared<std::string>("clientName")) {
    addQueryParam(NS_DFS, std::make_shared<std::string>());
    requestType = std::make_shared<std::string>(WfsConstant::REQUEST_TYPE_ADD_BLOCK);
}

void WfsAddBlockRequest::prepareRequest() {
    initRequestXml(requestType);
    const auto& xml = getRequestXml();
    auto path = getPath();
    if (path && !path->empty()) xml->addRequestParameter(pathName, encodePath(path));
    xml->addRequestParameter(clientNameName, getClientName());
    xml->addRequestParameter(previousName, previous);
    xml->addRequestParameter(fileIdName, fileId);
    xml->addRequestParameter(backendTypeName, backendType);
    setBody(xml->getXmlString());
}
