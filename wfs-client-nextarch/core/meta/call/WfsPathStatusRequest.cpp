#include "wfs-client-nextarch/core/meta/call/WfsPathStatusRequest.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallConstant.h"
#include "wfs-common-nextarch/core/xml/WfsRequestXml.h"

WfsPathStatusRequest::WfsPathStatusRequest(const char* type) : pathName(std::make_shared<std::string>("path")) {
    addQueryParam(NS_DFS, std::make_shared<std::string>());
    requestType = std::make_shared<std::string>(type);
}

void WfsPathStatusRequest::prepareRequest() {
    initRequestXml(requestType);
    auto path = getPath();
    if (path && !path->empty()) getRequestXml()->addRequestParameter(pathName, encodePath(path));
    setBody(getRequestXml()->getXmlString());
}
