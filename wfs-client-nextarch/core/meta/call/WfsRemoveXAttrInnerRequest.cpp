#include "wfs-client-nextarch/core/meta/call/WfsRemoveXAttrInnerRequest.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallConstant.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wfs-common-nextarch/core/xml/WfsRequestXml.h"

WfsRemoveXAttrInnerRequest::WfsRemoveXAttrInnerRequest()
    : srcName(std::make_shared<std::string>("src")), xAttrName(std::make_shared<std::string>("xAttr")) {
    addQueryParam(NS_DFS, std::make_shared<std::string>());
    requestType = std::make_shared<std::string>(WfsConstant::REQUEST_TYPE_DEL_XATTR);
}

void WfsRemoveXAttrInnerRequest::prepareRequest() {
    initRequestXml(requestType);
    const auto& xml = getRequestXml();
    auto path = getPath();
    if (path && !path->empty()) xml->addRequestParameter(srcName, encodePath(path));
    xml->addRequestParameter(xAttrName, xAttr);
    setBody(xml->getXmlString());
}
