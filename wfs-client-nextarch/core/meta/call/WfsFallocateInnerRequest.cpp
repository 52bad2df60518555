#include "wfs-client-nextarch/core/meta/call/WfsFallocateInnerRequest.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallConstant.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wfs-common-nextarch/core/xml/WfsRequestXml.h"

WfsFallocateInnerRequest::WfsFallocateInnerRequest()
    : pathName(std::make_shared<std::string>("path")),
      offsetName(std::make_shared<std::string>("offset")),
      lengthName(std::make_shared<std::string>("length")),
      flagName(std::make_shared<std::string>("flag")),
      clientNameName(std::make_shared<std::string>("clientName")) {
    addQueryParam(NS_DFS, std::make_shared<std::string>());
    requestType = std::make_shared<std::string>(WfsConstant::REQUEST_TYPE_FALLOCATE);
}

void WfsFallocateInnerRequest::prepareRequest() {
    initRequestXml(requestType);
    const auto& xml = getRequestXml();
    auto path = getPath();
    if (path && !path->empty()) xml->addRequestParameter(pathName, encodePath(path));
    xml->addRequestParameter(offsetName, offset);
    xml->addRequestParameter(lengthName, length);
    xml->addRequestParameter(clientNameName, getClientName());
    xml->addRequestParameter(flagName, flag);
    setBody(xml->getXmlString());
}
