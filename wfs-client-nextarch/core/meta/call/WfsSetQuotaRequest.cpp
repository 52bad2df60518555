#include "wfs-client-nextarch/core/meta/call/WfsSetQuotaRequest.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallConstant.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wfs-common-nextarch/core/xml/WfsRequestXml.h"

WfsSetQuotaRequest::WfsSetQuotaRequest()
    : pathName(std::make_shared<std::string>("path")),
      nameSpaceName(std::make_shared<std::string>("nameSpaceQuota")),
      storageSpaceName(std::make_shared<std::string>("storageSpaceQuota")),
      storageTypeName(std::make_shared<std::string>("storageType")) {
    addQueryParam(NS_ADMIN, std::make_shared<std::string>());
    requestType = std::make_shared<std::string>(WfsConstant::REQUEST_TYPE_SET_QUOTA);
}

void WfsSetQuotaRequest::prepareRequest() {
    initRequestXml(requestType);
    const auto& xml = getRequestXml();
    auto path = getPath();
    if (path && !path->empty()) xml->addRequestParameter(pathName, encodePath(path));
    xml->addRequestParameter(nameSpaceName, nameSpace);
    xml->addRequestParameter(storageSpaceName, storageSpace);
    xml->addRequestParameter(storageTypeName, storageType);
    setBody(xml->getXmlString());
}
