#include "wfs-client-nextarch/core/meta/call/WfsGetNamespaceAccessInfoRequest.h"

#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wfs-common-nextarch/core/xml/WfsRequestXml.h"

WfsGetNamespaceAccessInfoRequest::WfsGetNamespaceAccessInfoRequest() {
    requestType = std::make_shared<std::string>(WfsConstant::REQUEST_TYPE_GET_ACCESS_INFO);
    addQueryParam(std::make_shared<std::string>("dfs"), std::make_shared<std::string>());
}

void WfsGetNamespaceAccessInfoRequest::prepareRequest() {
    initRequestXml(requestType);
    setBody(getRequestXml()->getXmlString());
}
