#include "wfs-client-nextarch/core/meta/call/WfsUnsetRootPolicyInnerRequest.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallConstant.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wfs-common-nextarch/core/xml/WfsRequestXml.h"

WfsUnsetRootPolicyInnerRequest::WfsUnsetRootPolicyInnerRequest()
    : rootPathName(std::make_shared<std::string>("rootPath")) {
    addQueryParam(NS_DFS, std::make_shared<std::string>());
    requestType = std::make_shared<std::string>(WfsConstant::REQUEST_TYPE_UNSET_ROOT_POLICY);
}

void WfsUnsetRootPolicyInnerRequest::prepareRequest() {
    initRequestXml(requestType);
    const auto& xml = getRequestXml();
    if (rootPath && !rootPath->empty()) xml->addRequestParameter(rootPathName, encodePath(rootPath));
    setBody(xml->getXmlString());
}
