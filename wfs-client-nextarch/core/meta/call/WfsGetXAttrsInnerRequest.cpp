#include "wfs-client-nextarch/core/meta/call/WfsGetXAttrsInnerRequest.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallConstant.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wfs-common-nextarch/core/xml/WfsRequestXml.h"

WfsGetXAttrsInnerRequest::WfsGetXAttrsInnerRequest()
    : srcName(std::make_shared<std::string>("src")), xAttrsName(std::make_shared<std::string>("xAttrs")) {
    addQueryParam(NS_DFS, std::make_shared<std::string>());
    requestType = std::make_shared<std::string>(WfsConstant::REQUEST_TYPE_GET_XATTRS);
}

void WfsGetXAttrsInnerRequest::prepareRequest() {
    initRequestXml(requestType);
    const auto& xml = getRequestXml();
    auto path = getPath();
    if (path && !path->empty()) xml->addRequestParameter(srcName, encodePath(path));
    xml->addRequestParameter(xAttrsName, xAttrs);
    setBody(xml->getXmlString());
}
