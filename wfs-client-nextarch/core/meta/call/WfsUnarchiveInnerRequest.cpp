#include "wfs-client-nextarch/core/meta/call/WfsUnarchiveInnerRequest.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallConstant.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wfs-common-nextarch/core/xml/WfsRequestXml.h"

WfsUnarchiveInnerRequest::WfsUnarchiveInnerRequest()
    : pathName(std::make_shared<std::string>("path")),
      storagePolicyName(std::make_shared<std::string>("storagePolicy")) {
    addQueryParam(NS_DFS, std::make_shared<std::string>());
    requestType = std::make_shared<std::string>(WfsConstant::REQUEST_TYPE_UNARCHIVE);
}

void WfsUnarchiveInnerRequest::prepareRequest() {
    initRequestXml(requestType);
    const auto& xml = getRequestXml();
    auto path = getPath();
    if (path && !path->empty()) xml->addRequestParameter(pathName, encodePath(path));
    xml->addRequestParameter(storagePolicyName, storagePolicy);
    setBody(xml->getXmlString());
}
