#include "wfs-client-nextarch/core/meta/call/WfsCreateMigFileInfoRequest.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallConstant.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wfs-common-nextarch/core/xml/WfsRequestXml.h"
#include "wirax-store/core/WdoAclEntry.h"
#include "wirax-store/core/WdoFileStatus.h"
#include "wirax-store/core/WdoXAttr.h"

WfsCreateMigFileInfoRequest::WfsCreateMigFileInfoRequest()
    : pathName(std::make_shared<std::string>("path")),
      statusName(std::make_shared<std::string>("status")),
      aclSpecName(std::make_shared<std::string>("aclSpec")),
      xAttrsName(std::make_shared<std::string>("xAttrs")) {
    addQueryParam(NS_DFS, std::make_shared<std::string>());
    requestType = std::make_shared<std::string>(WfsConstant::REQUEST_TYPE_CREATE_MIG_FILE);
}

void WfsCreateMigFileInfoRequest::prepareRequest() {
    initRequestXml(requestType);
    const auto& xml = getRequestXml();
    auto path = getPath();
    if (path && !path->empty()) xml->addRequestParameter(pathName, encodePath(path));
    xml->addRequestParameter(statusName, fileStatus);
    xml->addRequestParameter(aclSpecName, aclSpec);
    xml->addRequestParameter(xAttrsName, xAttrs);
    setBody(xml->getXmlString());
}
