#include "wfs-client-nextarch/core/meta/call/WfsDeleteInnerRequest.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallConstant.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wfs-common-nextarch/core/xml/WfsRequestXml.h"

WfsDeleteInnerRequest::WfsDeleteInnerRequest()
    : pathName(std::make_shared<std::string>("path")), recursiveName(std::make_shared<std::string>("recursive")) {
    addQueryParam(NS_DFS, std::make_shared<std::string>());
    requestType = std::make_shared<std::string>(WfsConstant::REQUEST_TYPE_REMOVE);
}

void WfsDeleteInnerRequest::prepareRequest() {
    initRequestXml(requestType);
    const auto& xml = getRequestXml();
    auto path = getPath();
    if (path && !path->empty()) xml->addRequestParameter(pathName, encodePath(path));
    xml->addRequestParameter(recursiveName, recursive);
    setBody(xml->getXmlString());
}
