#include "wfs-client-nextarch/core/meta/call/WfsLockRangeRequest.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallConstant.h"
#include "wfs-common-nextarch/core/xml/WfsRequestXml.h"

WfsLockRangeRequest::WfsLockRangeRequest(const char* type)
    : pathName(std::make_shared<std::string>("path")),
      offsetName(std::make_shared<std::string>("offset")),
      lengthName(std::make_shared<std::string>("length")),
      pidName(std::make_shared<std::string>("pid")),
      ownerName(std::make_shared<std::string>("owner")),
      typeName(std::make_shared<std::string>("type")),
      clientNameName(std::make_shared<std::string>("clientName")) {
    addQueryParam(NS_DFS, std::make_shared<std::string>());
    requestType = std::make_shared<std::string>(type);
}

void WfsLockRangeRequest::prepareRequest() {
    initRequestXml(requestType);
    const auto& xml = getRequestXml();
    auto path = getPath();
    if (path && !path->empty()) xml->addRequestParameter(pathName, encodePath(path));
    xml->addRequestParameter(offsetName, offset);
    xml->addRequestParameter(lengthName, length);
    xml->addRequestParameter(pidName, pid);
    xml->addRequestParameter(ownerName, owner);
    xml->addRequestParameter(typeName, static_cast<int32_t>(type));
    xml->addRequestParameter(clientNameName, getClientName());
    setBody(xml->getXmlString());
}
