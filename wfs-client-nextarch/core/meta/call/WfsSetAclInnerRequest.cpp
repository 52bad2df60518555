/*
 * Builds the setAcl body: the constructor fixes the RPC type and parameter names, and
 * prepareRequest writes the path and the entries into fresh request XML.
 */
#include "wfs-client-nextarch/core/meta/call/WfsSetAclInnerRequest.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallConstant.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wfs-common-nextarch/core/xml/WfsRequestXml.h"

WfsSetAclInnerRequest::WfsSetAclInnerRequest()
    : srcName(std::make_shared<std::string>("src")),
      aclSpecName(std::make_shared<std::string>("aclSpec")) {
    addQueryParam(NS_DFS, std::make_shared<std::string>());
    requestType = std::make_shared<std::string>(WfsConstant::REQUEST_TYPE_SET_ACL);
}

void WfsSetAclInnerRequest::prepareRequest() {
    initRequestXml(requestType);
    const auto& xml = getRequestXml();
    auto path = getPath();
    // Only the path is percent-encoded, and it is left out when null or empty.
    if (path && !path->empty()) xml->addRequestParameter(srcName, encodePath(path));
    xml->addRequestParameter(aclSpecName, aclSpec);
    // The body is a text taken from the XML at this moment, so parameters must be added before
    // this line.
    setBody(xml->getXmlString());
}
