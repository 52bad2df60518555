#include "wfs-client-nextarch/core/meta/call/WfsGetBlockLocationsRequest.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallConstant.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wfs-common-nextarch/core/xml/WfsRequestXml.h"

WfsGetBlockLocationsRequest::WfsGetBlockLocationsRequest()
    : pathName(std::make_shared<std::string>("path")),
      offsetName(std::make_shared<std::string>("offset")),
      lengthName(std::make_shared<std::string>("length")) {
    addQueryParam(NS_DFS, std::make_shared<std::string>());
    requestType = std::make_shared<std::string>(WfsConstant::REQUEST_TYPE_GET_BLOCK_LOCATIONS);
}

void WfsGetBlockLocationsRequest::prepareRequest() {
    initRequestXml(requestType);
    auto path = getPath();
    const auto& xml = getRequestXml();
    if (path && !path->empty()) xml->addRequestParameter(pathName, encodePath(path));
    xml->addRequestParameter(offsetName, offset);
    xml->addRequestParameter(lengthName, length);
    setBody(xml->getXmlString());
}
