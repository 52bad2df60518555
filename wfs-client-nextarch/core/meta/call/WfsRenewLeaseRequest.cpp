#include "wfs-client-nextarch/core/meta/call/WfsRenewLeaseRequest.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallConstant.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wfs-common-nextarch/core/xml/WfsRequestXml.h"

WfsRenewLeaseRequest::WfsRenewLeaseRequest() : clientNameName(std::make_shared<std::string>("clientName")) {
    addQueryParam(NS_DFS, std::make_shared<std::string>());
    requestType = std::make_shared<std::string>(WfsConstant::REQUEST_TYPE_RENEW_LEASE);
}

void WfsRenewLeaseRequest::prepareRequest() {
    initRequestXml(requestType);
    const auto& xml = getRequestXml();
    xml->addRequestParameter(clientNameName, getClientName());
    setBody(xml->getXmlString());
}
