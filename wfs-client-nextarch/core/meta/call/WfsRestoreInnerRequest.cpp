#include "wfs-client-nextarch/core/meta/call/WfsRestoreInnerRequest.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallConstant.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wfs-common-nextarch/core/xml/WfsRequestXml.h"

WfsRestoreInnerRequest::WfsRestoreInnerRequest()
    : pathName(std::make_shared<std::string>("path")), daysName(std::make_shared<std::string>("days")) {
    addQueryParam(NS_DFS, std::make_shared<std::string>());
    requestType = std::make_shared<std::string>(WfsConstant::REQUEST_TYPE_RESTORE);
}

void WfsRestoreInnerRequest::prepareRequest() {
    initRequestXml(requestType);
    const auto& xml = getRequestXml();
    auto path = getPath();
    if (path && !path->empty()) xml->addRequestParameter(pathName, encodePath(path));
    xml->addRequestParameter(daysName, days);
    setBody(xml->getXmlString());
}
