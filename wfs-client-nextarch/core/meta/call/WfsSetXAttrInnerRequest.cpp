#include "wfs-client-nextarch/core/meta/call/WfsSetXAttrInnerRequest.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallConstant.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wfs-common-nextarch/core/xml/WfsRequestXml.h"

WfsSetXAttrInnerRequest::WfsSetXAttrInnerRequest()
    : srcName(std::make_shared<std::string>("src")),
      flagName(std::make_shared<std::string>("flag")),
      xAttrName(std::make_shared<std::string>("xAttr")) {
    addQueryParam(NS_DFS, std::make_shared<std::string>());
    requestType = std::make_shared<std::string>(WfsConstant::REQUEST_TYPE_SET_XATTR);
}

void WfsSetXAttrInnerRequest::prepareRequest() {
    initRequestXml(requestType);
    const auto& xml = getRequestXml();
    auto path = getPath();
    if (path && !path->empty()) xml->addRequestParameter(srcName, encodePath(path));
    xml->addRequestParameter(flagName, flag);
    xml->addRequestParameter(xAttrName, xAttr);
    setBody(xml->getXmlString());
}
