#include "wfs-client-nextarch/core/meta/call/WfsGetNamespaceAccessInfoRequest.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallConstant.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wfs-common-nextarch/core/xml/WfsRequestXml.h"

WfsGetNamespaceAccessInfoRequest::WfsGetNamespaceAccessInfoRequest() {
    addQueryParam(NS_DFS, std::make_shared<std::string>());
    requestType = std::make_shared<std::string>(WfsConstant::REQUEST_TYPE_GET_ACCESS_INFO);
}
