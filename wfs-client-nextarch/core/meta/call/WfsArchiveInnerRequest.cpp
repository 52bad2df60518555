#include "wfs-client-nextarch/core/meta/call/WfsArchiveInnerRequest.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallConstant.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wfs-common-nextarch/core/xml/WfsRequestXml.h"

WfsArchiveInnerRequest::WfsArchiveInnerRequest()
    : pathName(std::make_shared<std::string>("path")),
      storagePolicyName(std::make_shared<std::string>("storagePolicy")) {
    addQueryParam(NS_DFS, std::make_shared<std::string>());
    requestType = std::make_shared<std::string>(WfsConstant::REQUEST_TYPE_ARCHIVE);
}

void WfsArchiveInnerRequest::prepareRequest() {
    initRequestXml(requestType);
    const auto& xml = getRequestXml();
    auto path = getPath();
    if (path && !path->empty()) xml->addRequestParameter(pathName, encodePath(path));
    xml->addRequestParameter(storagePolicyName, storagePolicy);
    setBody(xml->getXmlString());
}
