#include "wfs-client-nextarch/core/meta/call/WfsAclInnerRequest.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallConstant.h"
#include "wfs-common-nextarch/core/xml/WfsRequestXml.h"

WfsAclInnerRequest::WfsAclInnerRequest(const char* type, bool carriesSpec)
    : srcName(std::make_shared<std::string>("src")),
      aclSpecName(std::make_shared<std::string>("aclSpec")),
      carriesSpec(carriesSpec) {
    addQueryParam(NS_DFS, std::make_shared<std::string>());
    requestType = std::make_shared<std::string>(type);
}

void WfsAclInnerRequest::prepareRequest() {
    initRequestXml(requestType);
    const auto& xml = getRequestXml();
    auto path = getPath();
    if (path && !path->empty()) xml->addRequestParameter(srcName, encodePath(path));
    if (carriesSpec) xml->addRequestParameter(aclSpecName, aclSpec);
    setBody(xml->getXmlString());
}
