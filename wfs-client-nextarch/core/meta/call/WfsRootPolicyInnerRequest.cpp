/*
 * Builds the body of a root-policy request. The constructor fixes the RPC type and the NS_DFS
 * query parameter, and prepareRequest must run afterwards, once the root path is set, to turn both
 * into XML.
 */
#include "wfs-client-nextarch/core/meta/call/WfsRootPolicyInnerRequest.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallConstant.h"
#include "wfs-common-nextarch/core/xml/WfsRequestXml.h"

WfsRootPolicyInnerRequest::WfsRootPolicyInnerRequest(const char* type)
    : rootPathName(std::make_shared<std::string>("rootPath")) {
    addQueryParam(NS_DFS, std::make_shared<std::string>());
    requestType = std::make_shared<std::string>(type);
}

void WfsRootPolicyInnerRequest::prepareRequest() {
    initRequestXml(requestType);
    const auto& xml = getRequestXml();
    // A missing or empty root path adds no parameter, so the body then carries the request type
    // alone.
    if (rootPath && !rootPath->empty()) xml->addRequestParameter(rootPathName, encodePath(rootPath));
    setBody(xml->getXmlString());
}
