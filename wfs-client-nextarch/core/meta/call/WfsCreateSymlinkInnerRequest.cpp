#include "wfs-client-nextarch/core/meta/call/WfsCreateSymlinkInnerRequest.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallConstant.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wfs-common-nextarch/core/xml/WfsRequestXml.h"

WfsCreateSymlinkInnerRequest::WfsCreateSymlinkInnerRequest()
    : targetName(std::make_shared<std::string>("target")),
      linkName(std::make_shared<std::string>("link")),
      permissionName(std::make_shared<std::string>("permission")),
      createParentName(std::make_shared<std::string>("createParent")),
      permission(std::make_shared<std::string>()) {
    addQueryParam(NS_DFS, std::make_shared<std::string>());
    requestType = std::make_shared<std::string>(WfsConstant::REQUEST_TYPE_CREATE_SYMLINK);
}

void WfsCreateSymlinkInnerRequest::prepareRequest() {
    initRequestXml(requestType);
    const auto& xml = getRequestXml();
    if (target && !target->empty()) xml->addRequestParameter(targetName, encodePath(target));
    if (link && !link->empty()) xml->addRequestParameter(linkName, encodePath(link));
    xml->addRequestParameter(permissionName, permission);
    xml->addRequestParameter(createParentName, createParent);
    setBody(xml->getXmlString());
}
