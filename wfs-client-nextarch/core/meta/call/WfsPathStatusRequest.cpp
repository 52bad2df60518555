#include "wfs-client-nextarch/core/meta/call/WfsPathStatusRequest.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallConstant.h"
#include "wfs-common-nextarch/core/xml/WfsRequestXml.h"

WfsPathStatusRequest::WfsPathStatusRequest(const char* type, const char* pathName, bool admin)
    : bodyType(std::make_shared<std::string>(type)), pathName(std::make_shared<std::string>(pathName)) {
    addQueryParam(admin ? NS_ADMIN : NS_DFS, std::make_shared<std::string>());
    requestType = bodyType;
}

void WfsPathStatusRequest::prepareRequest() {
    initRequestXml(bodyType);
    auto path = getPath();
    if (path && !path->empty()) getRequestXml()->addRequestParameter(pathName, encodePath(path));
    setBody(getRequestXml()->getXmlString());
}
