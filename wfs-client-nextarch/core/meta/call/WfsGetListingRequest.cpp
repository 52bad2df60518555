#include "wfs-client-nextarch/core/meta/call/WfsGetListingRequest.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallConstant.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wfs-common-nextarch/core/xml/WfsRequestXml.h"

WfsGetListingRequest::WfsGetListingRequest()
    : pathName(std::make_shared<std::string>("path")),
      maxKeysName(std::make_shared<std::string>("maxkeys")),
      markerName(std::make_shared<std::string>("marker")),
      needLocationName(std::make_shared<std::string>("needLocation")),
      marker(std::make_shared<std::string>()) {
    addQueryParam(NS_DFS, std::make_shared<std::string>());
    requestType = std::make_shared<std::string>(WfsConstant::REQUEST_TYPE_GET_LISTING);
}

void WfsGetListingRequest::prepareRequest() {
    initRequestXml(requestType);
    const auto& xml = getRequestXml();
    auto path = getPath();
    if (path && !path->empty()) xml->addRequestParameter(pathName, encodePath(path));
    xml->addRequestParameter(maxKeysName, maxKeys);
    if (marker && !marker->empty()) xml->addRequestParameter(markerName, encodePath(marker));
    xml->addRequestParameter(needLocationName, needLocation);
    setBody(xml->getXmlString());
}
