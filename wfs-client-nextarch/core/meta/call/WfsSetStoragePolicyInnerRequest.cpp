#include "wfs-client-nextarch/core/meta/call/WfsSetStoragePolicyInnerRequest.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallConstant.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wfs-common-nextarch/core/xml/WfsRequestXml.h"

WfsSetStoragePolicyInnerRequest::WfsSetStoragePolicyInnerRequest()
    : pathName(std::make_shared<std::string>("path")),
      storagePolicyName(std::make_shared<std::string>("storagePolicy")),
      storagePolicyOptionsName(std::make_shared<std::string>("storagePolicyOptions")) {
    addQueryParam(NS_DFS, std::make_shared<std::string>());
    requestType = std::make_shared<std::string>(WfsConstant::REQUEST_TYPE_SET_STORAGE_POLICY);
}

void WfsSetStoragePolicyInnerRequest::prepareRequest() {
    initRequestXml(requestType);
    const auto& xml = getRequestXml();
    auto path = getPath();
    if (path && !path->empty()) xml->addRequestParameter(pathName, encodePath(path));
    xml->addRequestParameter(storagePolicyName, storagePolicy);
    xml->addRequestParameter(storagePolicyOptionsName, storagePolicyOptions);
    setBody(xml->getXmlString());
}
