/*
 * Builds the setPermission body: the constructor fixes the RPC type and parameter names, and
 * prepareRequest writes the path and the mode into the XML.
 */
#include "wfs-client-nextarch/core/meta/call/WfsSetPermissionInnerRequest.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallConstant.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wfs-common-nextarch/core/xml/WfsRequestXml.h"

WfsSetPermissionInnerRequest::WfsSetPermissionInnerRequest()
    : pathName(std::make_shared<std::string>("path")), permissionName(std::make_shared<std::string>("permission")) {
    addQueryParam(NS_DFS, std::make_shared<std::string>());
    requestType = std::make_shared<std::string>(WfsConstant::REQUEST_TYPE_SET_PERMISSION);
}

void WfsSetPermissionInnerRequest::prepareRequest() {
    initRequestXml(requestType);
    const auto& xml = getRequestXml();
    auto path = getPath();
    if (path && !path->empty()) xml->addRequestParameter(pathName, encodePath(path));
    // The mode is already decimal text at this point, so 0644 goes out as "420"; it needs no
    // encoding, unlike the path.
    xml->addRequestParameter(permissionName, permission);
    setBody(xml->getXmlString());
}
