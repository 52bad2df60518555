#include "wfs-client-nextarch/core/meta/call/WfsRemoveAclInnerRequest.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallConstant.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wfs-common-nextarch/core/xml/WfsRequestXml.h"

WfsRemoveAclInnerRequest::WfsRemoveAclInnerRequest()
    : srcName(std::make_shared<std::string>("src")) {
    addQueryParam(NS_DFS, std::make_shared<std::string>());
    requestType = std::make_shared<std::string>(WfsConstant::REQUEST_TYPE_DEL_ACL);
}

void WfsRemoveAclInnerRequest::prepareRequest() {
    initRequestXml(requestType);
    const auto& xml = getRequestXml();
    auto path = getPath();
    if (path && !path->empty()) xml->addRequestParameter(srcName, encodePath(path));
    setBody(xml->getXmlString());
}
