/*
 * Builds the setOwner body: the constructor fixes the RPC type and parameter names, and
 * prepareRequest writes path, user and group into the XML.
 */
#include "wfs-client-nextarch/core/meta/call/WfsSetOwnerInnerRequest.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallConstant.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wfs-common-nextarch/core/xml/WfsRequestXml.h"

WfsSetOwnerInnerRequest::WfsSetOwnerInnerRequest()
    : pathName(std::make_shared<std::string>("path")),
      userName(std::make_shared<std::string>("user")),
      groupName(std::make_shared<std::string>("group")) {
    addQueryParam(NS_DFS, std::make_shared<std::string>());
    requestType = std::make_shared<std::string>(WfsConstant::REQUEST_TYPE_SET_OWNER);
}

void WfsSetOwnerInnerRequest::prepareRequest() {
    initRequestXml(requestType);
    const auto& xml = getRequestXml();
    auto path = getPath();
    if (path && !path->empty()) xml->addRequestParameter(pathName, encodePath(path));
    // User and group are passed on without the null and empty test the path gets.
    // WfsSetMetaInnerCall relies on this method accepting an empty string for the one it lacks.
    xml->addRequestParameter(userName, user);
    xml->addRequestParameter(groupName, group);
    setBody(xml->getXmlString());
}
